#include "service/CKvCriticalSection.h"

KV_CRITICAL_SECTION* InitCriticalSection(KV_CRITICAL_SECTION* section) { return section; }

void DestroyCriticalSection(KV_CRITICAL_SECTION*) {}

void EnterCriticalSectionOf(KV_CRITICAL_SECTION* section) { section->Lock(); }

void LeaveCriticalSectionOf(KV_CRITICAL_SECTION* section) { section->Unlock(); }

bool TryEnterCriticalSection(KV_CRITICAL_SECTION* section) { return section->Lock(0); }

CKvCriticalSection::CKvCriticalSection(KV_CRITICAL_SECTION* section) : m_section(section) { m_section->Lock(); }

CKvCriticalSection::~CKvCriticalSection() { m_section->Unlock(); }
