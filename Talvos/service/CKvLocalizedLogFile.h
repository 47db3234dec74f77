#pragma once
// A log file that also takes messages of the message table with a level:
//     log.Report(KvLogWarning, 7115, path);
// writes one record holding the language-independent text of message 7115.
// The server's main log and every computer node's own log are of this class.

#include "service/CKvLogFile.h"
#include "service/CKvVekMessage.h"

class CKvLocalizedLogFile : public CKvLogFile, public CKvVekMessage {
public:
    // Bound to the given localizer (the server's main log).
    explicit CKvLocalizedLogFile(CKvLocalizer* localizer);
    // Bound to the server's message localizer (GetMessageLocalizer()) as it is
    // at construction (the node logs).
    CKvLocalizedLogFile();
    ~CKvLocalizedLogFile() override;

    // Writes the text as one record at the level, without source and line.
    void OnLevelMessage(int level, const std::wstring& text) override;

    // The logger's record writers and the messages' Report both stay usable.
    using CKvLogFile::log;
    using CKvVekMessage::Report;
};
