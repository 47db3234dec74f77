#pragma once
// A message object that reports with a level (a KvLogLevel of the logger):
// Report formats the language-independent text of a message and hands it
// with the level to OnLevelMessage, which the subclass implements (log files,
// managers that log).

#include "service/CKvMessage.h"

class CKvVekMessage : public CKvMessage {
public:
    explicit CKvVekMessage(CKvLocalizer* localizer = nullptr) : CKvMessage(localizer) {}
    CKvVekMessage(const CKvVekMessage&) = default;
    CKvVekMessage& operator=(const CKvVekMessage&) = default;
    ~CKvVekMessage() override = default;

    virtual void OnLevelMessage(int level, const std::wstring& text) = 0;

    // OnLevelMessage(level, FormatPortableText(...)).
    void Report(int level, uint32_t id);
    void Report(int level, uint32_t id, const CKvMessageParam& p1);
    void Report(int level, uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2);
    void Report(int level, uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                const CKvMessageParam& p3);
};
