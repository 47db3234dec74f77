#pragma once
// The operations that the server answers on both of its ports, one class per
// area. Each area class derives virtually from WireHandlers and overrides only
// its own operations, so the compiler refuses an operation overridden twice.
// Every operation that no area overrides answers the schema's default fault
// (error 12, not served). One object serves every connection at once.

#include "sessions/CAccountOperations.h"
#include "sessions/CAgentOperations.h"
#include "sessions/CComputerOperations.h"
#include "sessions/CEvhostOperations.h"
#include "sessions/CGroupFilterOperations.h"
#include "sessions/CImportOperations.h"
#include "sessions/CLoginOperations.h"
#include "sessions/CMirrorOperations.h"
#include "sessions/CNodeDataOperations.h"
#include "sessions/CNodeTreeOperations.h"
#include "sessions/CPendingOpOperations.h"
#include "sessions/CReportOperations.h"
#include "sessions/CRepositoryOperations.h"
#include "sessions/CStatusOperations.h"
#include "sessions/CTaskOperations.h"
#include "sessions/GuxFrontendProxy.h"

class CServerOperations final : public CLoginOperations,
                                public CAccountOperations,
                                public CAgentOperations,
                                public CStatusOperations,
                                public CNodeTreeOperations,
                                public CGroupFilterOperations,
                                public CNodeDataOperations,
                                public CImportOperations,
                                public CComputerOperations,
                                public CPendingOpOperations,
                                public CRepositoryOperations,
                                public CMirrorOperations,
                                public CTaskOperations,
                                public CReportOperations,
                                public CEvhostOperations,
                                public GuxFrontendProxy {
public:
    CServerOperations() = default;
    ~CServerOperations() override;
};
