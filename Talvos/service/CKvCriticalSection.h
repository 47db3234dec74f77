#pragma once
// The server's critical sections: a re-entrant lock kept as a member of each
// shared table, and a scoped hold of it.
//     CKvCriticalSection hold(&m_section);

#include "corlibw/CriticalSection.h"

// The platform's re-entrant lock (the thread that holds it may take it again).
using KV_CRITICAL_SECTION = CriticalSection;

// The free functions of the tables that keep a section as a member. The
// section object sets itself up and tears itself down with its owner, so
// InitCriticalSection only hands it back and DestroyCriticalSection has
// nothing left to do; they keep the owners' construction code readable.
KV_CRITICAL_SECTION* InitCriticalSection(KV_CRITICAL_SECTION* section);
void DestroyCriticalSection(KV_CRITICAL_SECTION* section);
void EnterCriticalSectionOf(KV_CRITICAL_SECTION* section);
void LeaveCriticalSectionOf(KV_CRITICAL_SECTION* section);
// Enters the section only when that can be done at once; true when entered.
bool TryEnterCriticalSection(KV_CRITICAL_SECTION* section);

class CKvCriticalSection {
public:
    // Enters the section; blocks without limit.
    explicit CKvCriticalSection(KV_CRITICAL_SECTION* section);
    // Leaves it.
    virtual ~CKvCriticalSection();

    CKvCriticalSection(const CKvCriticalSection&) = delete;
    CKvCriticalSection& operator=(const CKvCriticalSection&) = delete;

private:
    KV_CRITICAL_SECTION* m_section;
};
