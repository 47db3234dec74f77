/*
 * Keeps a cookie that is 0 in every state, so Deactivate, also when called by the destructor,
 * returns at its first check.
 */
#include "CActivationContext.h"

CActivationContext::CActivationContext(const std::wstring&, int) {}

CActivationContext::CActivationContext(const std::wstring&) : m_activating(true) { Activate(); }

CActivationContext::~CActivationContext() {
    if (m_activating) Deactivate();
}

void CActivationContext::Activate() {
    // No context exists: the cookie stays 0.
    m_cookie = 0;
}

void CActivationContext::Deactivate() {
    if (m_cookie == 0) return;
    m_cookie = 0;
}
