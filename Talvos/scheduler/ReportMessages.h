#pragma once
// Messages of the report manager: the server log by message id and the
// server's localized exceptions.

#include "corlibw/CKvLogger.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvMessageParam.h"
#include "service/ComponentTable.h"

#include <cstdint>

// Writes message id with its parameters to the server log at the level (in
// the portable form when the process logger is the server's log).
template <class... Params>
void ReportToServerLog(int level, uint32_t id, const Params&... params) {
    if (auto* log = dynamic_cast<CKvLocalizedLogFile*>(&CKvLogger::instance())) {
        log->Report(level, id, CKvMessageParam(params)...);
        return;
    }
    const CKvMessage message(GetMessageLocalizer());
    KVLOG(level, message.FormatPortableText(id, CKvMessageParam(params)...));
}

// The server's localized exception with message id and its parameters.
template <class... Params>
CKvLocalizedException ReportException(uint32_t id, const Params&... params) {
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), -1, nullptr, -1);
    e.ReportPortable(id, CKvMessageParam(params)...);
    return e;
}

// A decimal id as a message parameter.
inline CKvMessageParam IdParam(int64_t id) { return CKvMessageParam(std::to_wstring(id)); }
