#pragma once
// The reader of the message file. The file is read line by line as wide text
// (CSimpleFile, line ends dropped). A record starts at the tag "[TEXT]"
// and runs up to the next tag; its lines are joined without separator:
//     [TEXT][name], 1001, "Server started."
// The name in brackets is not used; the id is decimal; inside the quoted text
// a double quote is written as \" (no other escape exists).

#include "KvCommon/CKvLocalizer.h"

#include <string>

class CKvLocalizerParser {
public:
    CKvLocalizerParser() = default;
    virtual ~CKvLocalizerParser() = default;

    // Reads every record of the file into the table (existing ids keep their
    // text). False when the file cannot be read or a record is malformed;
    // the records before it stay in the table.
    bool ParseFile(const std::wstring& path, CKvLocalizer::Table& table);
    // Reads one record (the text after its tag) into the table.
    bool ParseRecord(const std::wstring& record, CKvLocalizer::Table& table);

    // The identity text of a message file: the MD5 digest over the UTF-16LE
    // code units of all its lines in order (without line ends), as the
    // 22-character digest text. False when the file cannot be read.
    bool ComputeFileIdentity(const std::wstring& path, std::wstring& identity);

protected:
    // Reports of the reader for whoever debugs a message file: a record that
    // failed (with the reason) and a file that could not be read. Both write
    // the text at level debug into the process logger.
    virtual void ReportRecordFailure(const std::wstring& text);
    virtual void ReportFileFailure(const std::wstring& text);
};
