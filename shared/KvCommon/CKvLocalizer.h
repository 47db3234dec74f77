#pragma once
// The message table: message ids with their texts, loaded from the message
// file, and the formatting of messages with it.
//
// A text holds numbered placeholders %1, %2, ... for the parameters; "%%"
// stays as it is (two characters). The table is filled once at start-up and
// only read afterwards, so formatting needs no lock.

#include "KvCommon/CKvMessage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CKvLocalizer : public CKvMessage {
public:
    using Table = std::map<uint32_t, std::wstring>;

    CKvLocalizer();
    CKvLocalizer(const CKvLocalizer&) = delete;
    CKvLocalizer& operator=(const CKvLocalizer&) = delete;
    ~CKvLocalizer() override;

    // Empties the table; true.
    bool Clear();
    // Empties the table and fills it from the message file. False when the
    // file cannot be read or a record of it is malformed; the records read
    // before that stay in the table.
    bool Load(const std::wstring& path);
    // The identity check of a message file: true when the 22-character MD5
    // text of its lines (see CKvLocalizerParser::ComputeFileIdentity) is one
    // of the accepted texts; false when it is none of them or the file cannot
    // be read.
    static bool CheckFile(const std::wstring& path, const std::vector<std::wstring>& accepted);

    // Each gives false and an explanatory text in out on failure.
    // The text of the record's message with its parameters put in.
    bool FormatLocalized(const CKvMessageRecord& record, std::wstring& out) const;
    // The language-independent form of the record.
    bool FormatPortable(const CKvMessageRecord& record, std::wstring& out) const;
    // A language-independent text rendered again with this table.
    bool ParsePortable(const std::wstring& text, std::wstring& out) const;

    const Table& GetTable() const { return m_table; }
    // Adds a message unless its id is there already (the first text stays);
    // true when it was added.
    bool AddMessage(uint32_t id, const std::wstring& text);

private:
    Table m_table;
};
