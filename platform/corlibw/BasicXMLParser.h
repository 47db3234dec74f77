#pragma once
// An event-driven XML reader. A class derives from it, overrides the
// callbacks it needs and calls parse; the callbacks come in document order,
// each with the element's depth (the root element has depth 0) and name:
//
//   element with child elements:     onBranch, onAttribute for each of its
//                                    attributes, ... its children ...,
//                                    onElementContents (only when its own
//                                    text holds more than white space),
//                                    onEndBranch
//   element without child elements:  onElement, onAttribute for each of its
//                                    attributes, onElementContents (only when
//                                    it has text), onEndElement
//
// The contents are the element's own text (its pieces between children
// joined) as written, entities and character references decoded, CDATA
// included; white space is not trimmed. Names are taken as written.
// Malformed XML throws Exception (code EBADMSG) naming the place; a document
// with a DOCTYPE declaration is refused the same way, so no entity is ever
// declared or loaded. An exception thrown by a callback ends the parse and
// reaches the caller of parse unchanged.

#include "corlibw/BasicXmlTree.h"

#include <cstddef>
#include <cstdint>
#include <string>

class BasicXMLParser {
public:
    BasicXMLParser();
    virtual ~BasicXMLParser();

    // Parses a file. Throws Exception when it cannot be read or is malformed.
    void parse(const std::wstring& path);
    // Parses length bytes of a file from offset (fewer when the file ends
    // first): a document that is followed by other bytes in its file.
    void parse(const std::wstring& path, uint64_t offset, uint64_t length);
    // Parses a document held in memory.
    void parseBuffer(const void* data, size_t size);

    // Writes a tree to a file as UTF-8 XML (BasicXmlTree::toXml), replacing
    // the file atomically.
    static void save(const BasicXmlTree& tree, const std::wstring& path);

protected:
    virtual void onElement(int depth, const std::wstring& name);
    virtual void onAttribute(int depth, const std::wstring& name, const std::wstring& value);
    virtual void onElementContents(int depth, const std::wstring& name, const std::wstring& contents);
    virtual void onBranch(int depth, const std::wstring& name);
    virtual void onEndBranch(int depth, const std::wstring& name);
    virtual void onEndElement(int depth, const std::wstring& name);

private:
    class Run;
};
