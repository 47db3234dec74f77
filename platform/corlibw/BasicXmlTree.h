#pragma once
// An XML document built in memory: one root element. BasicXMLParser::save
// writes it to a file.

#include "corlibw/BasicXmlElement.h"

#include <string>

class BasicXmlTree {
public:
    explicit BasicXmlTree(const std::wstring& rootName = L"");
    ~BasicXmlTree();

    BasicXmlElement& getRoot() { return m_root; }
    const BasicXmlElement& getRoot() const { return m_root; }

    // The document as UTF-8 XML text: the declaration, then the elements, two
    // blanks of indentation per level and a line feed after each line. An
    // element's text stands right after its start tag; an element without
    // text and children is written as an empty-element tag. Characters that
    // XML 1.0 cannot carry become U+FFFD. Throws Exception for an element or
    // attribute name that is no XML name.
    std::string toXml() const;

private:
    BasicXmlElement m_root;
};
