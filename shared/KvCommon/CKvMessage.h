#pragma once
// A message of the message table: a numeric id with ordered parameters,
// formatted with the table of a localizer, either as the localized text or in
// the language-independent form
//     "<rendered text>";[<id>],%1="<parameter 1>",%2="<parameter 2>"...
// that a receiver with a table in another language can render again.
//
// A message object does not own its localizer. Without a localizer every
// message is unknown: the builders give empty text and LocalizeText gives its
// input back.

#include "KvCommon/CKvMessageParam.h"
#include "KvCommon/CKvMessageRecord.h"

#include <cstdint>
#include <string>

class CKvLocalizer;

class CKvMessage {
public:
    explicit CKvMessage(CKvLocalizer* localizer = nullptr);
    CKvMessage(const CKvMessage&) = default;
    CKvMessage& operator=(const CKvMessage&) = default;
    virtual ~CKvMessage();

    // Receives the text of Report/ReportPortable; does nothing here.
    virtual void OnMessage(const std::wstring& text);

    CKvLocalizer* GetLocalizer() const { return m_localizer; }

    // The localized text of a message; empty when the localizer fails (an
    // unknown id, a placeholder without parameter) or there is none.
    std::wstring FormatText(uint32_t id) const;
    std::wstring FormatText(uint32_t id, const CKvMessageParam& p1) const;
    std::wstring FormatText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) const;
    std::wstring FormatText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                            const CKvMessageParam& p3) const;
    std::wstring FormatText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                            const CKvMessageParam& p3, const CKvMessageParam& p4) const;

    // The language-independent form of a message; empty on failure.
    std::wstring FormatPortableText(uint32_t id) const;
    std::wstring FormatPortableText(uint32_t id, const CKvMessageParam& p1) const;
    std::wstring FormatPortableText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) const;
    std::wstring FormatPortableText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                    const CKvMessageParam& p3) const;
    std::wstring FormatPortableText(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                    const CKvMessageParam& p3, const CKvMessageParam& p4) const;

    // OnMessage(FormatText(...)).
    void Report(uint32_t id);
    void Report(uint32_t id, const CKvMessageParam& p1);
    void Report(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2);

    // OnMessage(FormatPortableText(...)); this is how exceptions get their text.
    void ReportPortable(uint32_t id);
    void ReportPortable(uint32_t id, const CKvMessageParam& p1);
    void ReportPortable(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2);
    void ReportPortable(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2, const CKvMessageParam& p3);

    // A language-independent text rendered with this object's table; any
    // other text (or any text without a localizer) unchanged.
    std::wstring LocalizeText(const std::wstring& text) const;

protected:
    // The localized or language-independent text of a record; empty on failure.
    std::wstring FormatRecord(const CKvMessageRecord& record) const;
    std::wstring FormatPortableRecord(const CKvMessageRecord& record) const;

    CKvLocalizer* m_localizer;
};
