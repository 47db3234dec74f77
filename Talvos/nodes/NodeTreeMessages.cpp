#include "nodes/NodeTreeMessages.h"

#include "service/CKvMessage.h"
#include "service/ComponentTable.h"

std::wstring NodeMessageText(uint32_t id) { return CKvMessage(GetMessageLocalizer()).FormatText(id); }

std::wstring NodeMessagePortable(uint32_t id) { return CKvMessage(GetMessageLocalizer()).FormatPortableText(id); }

std::wstring NodeMessagePortable(uint32_t id, const CKvMessageParam& p1) {
    return CKvMessage(GetMessageLocalizer()).FormatPortableText(id, p1);
}

std::wstring NodeMessagePortable(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) {
    return CKvMessage(GetMessageLocalizer()).FormatPortableText(id, p1, p2);
}

namespace {

CKvLocalizedException NewException(int32_t code) {
    return CKvLocalizedException(GetComponentDisplayName(KV_COMPONENT_SERVER), code, nullptr, -1);
}

}  // namespace

CKvLocalizedException MakeNodeException(uint32_t id, int32_t code) {
    CKvLocalizedException e = NewException(code);
    e.ReportPortable(id);
    return e;
}

CKvLocalizedException MakeNodeException(uint32_t id, const CKvMessageParam& p1, int32_t code) {
    CKvLocalizedException e = NewException(code);
    e.ReportPortable(id, p1);
    return e;
}

CKvLocalizedException MakeNodeException(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                        int32_t code) {
    CKvLocalizedException e = NewException(code);
    e.ReportPortable(id, p1, p2);
    return e;
}
