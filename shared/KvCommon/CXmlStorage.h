#pragma once
// The XML text form of a configuration tree, in which console operations
// carry settings and node descriptions inside SOAP strings:
//
//   <Config>                       the root: no Name, its value not written
//     <Config Name="a">1           a child a with value 1 (text first)
//       <Config Name="b">2</Config>
//     </Config>
//   </Config>
//
// Every node is an element "Config"; a node other than the root carries its
// name in the attribute "Name" and, when its value is not empty, the value
// as a text child before its child elements.
//
// Reading is tolerant of formatting: names and values lose white space at
// both ends, white-space-only text is skipped, elements with another name
// are skipped together with what is inside them, a "Config" element with a
// blank Name attaches its children to its parent. A child read under a name
// that the node holds already is merged into that child (its value is not
// taken, its children are added to it). Documents with a document type
// declaration are refused, so no entity is ever declared or loaded.

#include <cstddef>
#include <string>

class CConfigTree;
struct soap;

class CXmlStorage {
public:
    // Parses length bytes of XML text and adds what the first top-level
    // "Config" element describes under root. False when the text does not
    // parse, has a DOCTYPE, or holds no top-level "Config" element (root is
    // then unchanged). With repeatedAsFurtherChild a name read twice under
    // one node gives a further child instead of merging (lists of entries
    // of one name).
    static bool LoadFromBuffer(CConfigTree& root, const char* text, size_t length, bool repeatedAsFurtherChild = false);
    static bool LoadFromBuffer(CConfigTree& root, const std::string& text) {
        return LoadFromBuffer(root, text.data(), text.size());
    }

    // The tree as XML text (UTF-8, with declaration, pretty-printed). False
    // when the document cannot be built or written; out is then unchanged.
    static bool SaveToString(const CConfigTree& root, std::string& out);
    // The same into memory of the SOAP context (freed with the context's
    // data); the text is not zero-terminated, length counts its bytes. False
    // on failure, with text and length unchanged.
    static bool SaveToSoapString(struct soap* soap, const CConfigTree& root, char*& text, int& length);
};
