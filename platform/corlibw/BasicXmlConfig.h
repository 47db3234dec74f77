#pragma once
// A BasicConfig bound to an XML file. The file holds Config elements with a
// Name attribute, three levels deep: the root, one element per section, one
// element per key with the value as its text:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="no" ?>
//   <Config>
//     <Config Name="server.communication">
//       <Config Name="port">7000</Config>
//     </Config>
//   </Config>
//
// Sections are written with their dotted names; on reading, a Config element
// nested below a section element that has Config children of its own is read
// as the subsection "section.name". A section or key that occurs twice counts
// once, its first value winning. DOCTYPE declarations are refused, so no
// entity is ever declared or loaded.

#include "corlibw/BasicConfig.h"

#include <string>
#include <string_view>

class BasicXmlConfig : public BasicConfig {
public:
    BasicXmlConfig();
    // With load, the file is read at once (a missing or malformed file gives
    // an empty store).
    explicit BasicXmlConfig(const std::wstring& path, bool load = true);
    ~BasicXmlConfig() override;

    BasicXmlConfig(const BasicXmlConfig&) = default;
    BasicXmlConfig& operator=(const BasicXmlConfig&) = default;

    // Replaces the content with the file's. False when the file does not
    // exist, cannot be read or is malformed; the store is then empty. A
    // malformed file is first copied to its name with ".bad" appended, so
    // that a later save does not destroy what it held.
    bool loadFromFile();
    bool loadFromFile(const std::wstring& path);
    // Writes the content into the file, replacing it atomically. Throws
    // Exception on failure, and when the store has no file.
    void saveToFile() const;
    void saveToFile(const std::wstring& path);

    const std::wstring& getFileName() const { return m_path; }
    void setFileName(const std::wstring& path) { m_path = path; }

    // The content as the file's XML text (UTF-8). Characters that XML 1.0
    // cannot carry are written as U+FFFD.
    std::string toXml() const;
    // Replaces the content with that of an XML text; false when the text is
    // malformed or not of the layout above (the store is then empty).
    bool fromXml(std::string_view bytes);

private:
    std::wstring m_path;
};
