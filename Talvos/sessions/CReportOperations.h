#pragma once
// The console operations on reports, report templates and the server backup.

#include "WireHandlers.h"

class CReportOperations : public virtual WireHandlers {
public:
    ~CReportOperations() override = default;
};
