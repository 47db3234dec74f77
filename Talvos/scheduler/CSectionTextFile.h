#pragma once
// A text file divided into named sections, such as the mail templates:
//
//   [SUBJECT_OK]
//   %PRODUCT% on %DISPLAYNAME% works again
//   [BODY]
//   ...
//
// A line of at least four characters that begins with "[" and ends with "]"
// opens the section named by the text between the brackets; the lines up to
// the next such line are the section's text, joined with "\r\n" (no line
// break after the last). Lines before the first section are ignored; of two
// sections with one name the first counts. Names are compared exactly.
//
// The file is UTF-16LE when it begins with its byte-order mark, otherwise
// UTF-8 (a UTF-8 byte-order mark is skipped).

#include <map>
#include <string>

class CSectionTextFile {
public:
    CSectionTextFile() = default;
    // Load(path).
    explicit CSectionTextFile(const std::wstring& path);
    virtual ~CSectionTextFile() = default;

    // Empties the sections and reads the file. Throws corlibw's Exception
    // when the file cannot be read.
    void Load(const std::wstring& path);
    // Parses text that is already in memory (in place of a file's content).
    void LoadText(const std::wstring& text);

    // Copies the section's text into text and gives true; false, text
    // unchanged, when there is no such section.
    bool Find(const std::wstring& name, std::wstring& text) const;

private:
    std::map<std::wstring, std::wstring> m_sections;
};
