#pragma once
// The node tree file "Nodes.xml": written line by line from the container's
// tree, read back with the event-driven XML parser.
//
// Form (UTF-8, no byte-order mark, every line indented by two spaces per
// depth and ended by one line feed):
//   <?xml version="1.0" encoding="UTF-8" standalone="no" ?>
//   <GroupNode ID="0" LogFile="..." NodeName="...">          root, depth 0
//   (empty line)                                            before the root's data
//     <Config>                                              data root of a node
//       <Config Name="specific">                            a data node with children:
//         <Config Name="name">Berlin</Config>               value on the start line
//         <Config Name="x"/>                                empty leaf
//       </Config>
//     </Config>
//   (empty line)                                            before each child of the root
//     <ComputerNode ID="1001" LogFile="..." NodeName="...">
//     ...
//   (empty line)                                            before the root's end tag
//   </GroupNode>
// Attribute values escape & < " ' (as &amp; &lt; &quot; &apos;), element text
// escapes & < > (&amp; &lt; &gt;); nothing else is escaped. Characters that
// XML cannot carry at all (control characters other than tab, line feed and
// carriage return) are left out, so that the file always reads back.
//
// Reading withholds the digest trailer (searched in the last 100 bytes),
// creates every parent before its children, and keeps leaf values exactly as
// written; of a value with children only the indentation that follows it is
// dropped.

#include "nodes/CStorageBase.h"

#include "corlibw/BasicXMLParser.h"

#include <memory>
#include <string>
#include <vector>

class CConfigTree;
class CNodeBase;
class CSAXLoadBase;

class ExpatXMLStorage : public CStorageBase, public BasicXMLParser {
public:
    explicit ExpatXMLStorage(CNodeContainer& container);
    ~ExpatXMLStorage() override;

    // A missing file leaves the root alone with its default rights.
    void Load(const std::wstring& path) override;
    void Save(const std::wstring& path) override;

    // The bytes that Save writes (the caller holds the tree lock).
    std::string SaveToString();

    // The escapings of the file.
    static std::string EscapeAttribute(const std::wstring& text);
    static std::string EscapeText(const std::wstring& text);

protected:
    void onElement(int depth, const std::wstring& name) override;
    void onAttribute(int depth, const std::wstring& name, const std::wstring& value) override;
    void onElementContents(int depth, const std::wstring& name, const std::wstring& contents) override;
    void onBranch(int depth, const std::wstring& name) override;
    void onEndBranch(int depth, const std::wstring& name) override;
    void onEndElement(int depth, const std::wstring& name) override;

private:
    void WriteNode(std::string& out, CNodeBase& node, int depth);
    void WriteConfig(std::string& out, const std::wstring& name, const CConfigTree& tree, int depth,
                     bool blankLineFirst);

    void StartElement(int depth, const std::wstring& name, bool branch);
    void EndElement(int depth, const std::wstring& name);
    // Adds the data node of a Config element that got no Name attribute.
    void ResolvePendingConfig();
    // Creates the node of a loader unless it exists.
    void CreateNode(CSAXLoadBase& loader);

    // What the element whose attributes come next is.
    enum class Current { None, Node, DataRoot, Config, Ignored };

    std::vector<std::unique_ptr<CSAXLoadBase>> m_loaders;
    // A Config element was opened and has no Name yet.
    bool m_configPending = false;
    bool m_pendingBranch = false;
    int m_pendingDepth = 0;
    Current m_current = Current::None;
    // Depth of an element that is skipped with everything inside it; -1: none.
    int m_ignoreDepth = -1;
};
