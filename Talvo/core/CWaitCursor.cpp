/*
 * Swaps the host's cursor through the console services and does nothing while no services are set.
 */
#include "CWaitCursor.h"

#include "IConsoleServices.h"

CWaitCursor::CWaitCursor() {
    if (IConsoleServices* services = GetConsoleServices()) m_kept = services->SetCursor(IDC_WAIT);
}

CWaitCursor::~CWaitCursor() { Restore(); }

void CWaitCursor::Restore() {
    if (IConsoleServices* services = GetConsoleServices()) services->SetCursor(m_kept ? m_kept : IDC_ARROW);
}
