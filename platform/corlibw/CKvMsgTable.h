#pragma once
// A message table: message texts by number, read from a message file.
//
// The file is UTF-8 text (a byte-order mark is allowed). Each line
//     <id>=<text>
// gives the text of one message, everything after the first "=" as it
// stands (blanks included); "%1" to "%5" stand for the message's
// parameters, "%%" for a percent sign and "\n" for a line break. Empty lines
// and lines starting with "#" or ";" are comments. An id that occurs twice,
// a line without "=" or an id that is no decimal number makes the file
// invalid.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CKvMsgTable {
public:
    // Code of the Exception for a file whose content is not a message table.
    static constexpr int32_t INVALID_FILE_CODE = 13;  // ERROR_INVALID_DATA

    CKvMsgTable();
    virtual ~CKvMsgTable();

    CKvMsgTable(const CKvMsgTable&) = delete;
    CKvMsgTable& operator=(const CKvMsgTable&) = delete;

    // Reads the file, replacing what was loaded. Throws Exception
    // "Failed to load <path>" with the system error number as its code when
    // the file cannot be read, or INVALID_FILE_CODE when its content is not
    // a message table; the table keeps its content then.
    void Load(const std::wstring& path);
    bool IsLoaded() const;

    // The text of message id with its parameters filled in. When the table
    // has no message of that id, text is left as it was.
    virtual void GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2,
                            const std::wstring& p3, const std::wstring& p4, const std::wstring& p5) const;
    virtual void GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2,
                            const std::wstring& p3, const std::wstring& p4) const;
    virtual void GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2,
                            const std::wstring& p3) const;
    virtual void GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2) const;
    virtual void GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1) const;
    virtual void GetMessage(std::wstring& text, uint32_t id) const;

    // True and the text with up to five parameters filled in when the table
    // has the message.
    bool Format(uint32_t id, const std::vector<std::wstring>& parameters, std::wstring& text) const;
    // The raw text of a message (placeholders unfilled); false when absent.
    bool Find(uint32_t id, std::wstring& text) const;
    // The ids in ascending order.
    std::vector<uint32_t> GetIds() const;
    // The text of a message with its parameters. A message that the table
    // lacks gives "Message <id>" followed by its parameters, so that a log
    // line or a failure never loses what it reports.
    std::wstring Text(uint32_t id, const std::vector<std::wstring>& parameters) const;

private:
    mutable std::mutex m_mutex;
    std::map<uint32_t, std::wstring> m_messages;
    bool m_loaded = false;
};

// The text of a message without parameters; empty when the table has none.
std::wstring LoadMessage(const CKvMsgTable& table, uint32_t id);
