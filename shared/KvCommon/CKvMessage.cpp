#include "KvCommon/CKvMessage.h"

#include "KvCommon/CKvLocalizer.h"

#include <initializer_list>

namespace {

CKvMessageRecord MakeRecord(uint32_t id, std::initializer_list<const CKvMessageParam*> params) {
    CKvMessageRecord record;
    record.id = id;
    for (const CKvMessageParam* param : params) record.params.push_back(param->GetText());
    return record;
}

}  // namespace

CKvMessage::CKvMessage(CKvLocalizer* localizer) : m_localizer(localizer) {}

CKvMessage::~CKvMessage() = default;

void CKvMessage::OnMessage(const std::wstring&) {}

std::wstring CKvMessage::FormatRecord(const CKvMessageRecord& record) const {
    std::wstring out;
    if (!m_localizer || !m_localizer->FormatLocalized(record, out)) return std::wstring();
    return out;
}

std::wstring CKvMessage::FormatPortableRecord(const CKvMessageRecord& record) const {
    std::wstring out;
    if (!m_localizer || !m_localizer->FormatPortable(record, out)) return std::wstring();
    return out;
}

std::wstring CKvMessage::FormatText(uint32_t id) const { return FormatRecord(MakeRecord(id, {})); }
std::wstring CKvMessage::FormatText(uint32_t id, const CKvMessageParam& p1) const {
    return FormatRecord(MakeRecord(id, {&p1}));
}
std::wstring CKvMessage::FormatText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) const {
    return FormatRecord(MakeRecord(id, {&p1, &p2}));
}
std::wstring CKvMessage::FormatText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                    const CKvMessageParam& p3) const {
    return FormatRecord(MakeRecord(id, {&p1, &p2, &p3}));
}
std::wstring CKvMessage::FormatText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                    const CKvMessageParam& p3, const CKvMessageParam& p4) const {
    return FormatRecord(MakeRecord(id, {&p1, &p2, &p3, &p4}));
}

std::wstring CKvMessage::FormatPortableText(uint32_t id) const { return FormatPortableRecord(MakeRecord(id, {})); }
std::wstring CKvMessage::FormatPortableText(uint32_t id, const CKvMessageParam& p1) const {
    return FormatPortableRecord(MakeRecord(id, {&p1}));
}
std::wstring CKvMessage::FormatPortableText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) const {
    return FormatPortableRecord(MakeRecord(id, {&p1, &p2}));
}
std::wstring CKvMessage::FormatPortableText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                            const CKvMessageParam& p3) const {
    return FormatPortableRecord(MakeRecord(id, {&p1, &p2, &p3}));
}
std::wstring CKvMessage::FormatPortableText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                            const CKvMessageParam& p3, const CKvMessageParam& p4) const {
    return FormatPortableRecord(MakeRecord(id, {&p1, &p2, &p3, &p4}));
}

void CKvMessage::Report(uint32_t id) { OnMessage(FormatText(id)); }
void CKvMessage::Report(uint32_t id, const CKvMessageParam& p1) { OnMessage(FormatText(id, p1)); }
void CKvMessage::Report(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) {
    OnMessage(FormatText(id, p1, p2));
}

void CKvMessage::ReportPortable(uint32_t id) { OnMessage(FormatPortableText(id)); }
void CKvMessage::ReportPortable(uint32_t id, const CKvMessageParam& p1) { OnMessage(FormatPortableText(id, p1)); }
void CKvMessage::ReportPortable(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) {
    OnMessage(FormatPortableText(id, p1, p2));
}
void CKvMessage::ReportPortable(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                const CKvMessageParam& p3) {
    OnMessage(FormatPortableText(id, p1, p2, p3));
}

std::wstring CKvMessage::LocalizeText(const std::wstring& text) const {
    std::wstring out;
    if (!m_localizer || !m_localizer->ParsePortable(text, out)) return text;
    return out;
}
