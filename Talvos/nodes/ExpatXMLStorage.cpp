#include "nodes/ExpatXMLStorage.h"

#include "nodes/CNodeBase.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CSAXLoadComputerNode.h"
#include "nodes/CSAXLoadGroupNode.h"
#include "nodes/CStorage.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

constexpr const wchar_t* kGroupNode = L"GroupNode";
constexpr const wchar_t* kComputerNode = L"ComputerNode";
constexpr const wchar_t* kConfig = L"Config";

// Whether XML can carry the character at all (as text or escaped).
bool IsXmlChar(wchar_t c) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x20) return u == 0x09 || u == 0x0A || u == 0x0D;
    if (u >= 0xD800 && u <= 0xDFFF) return false;
    if (u == 0xFFFE || u == 0xFFFF) return false;
    return u <= 0x10FFFF;
}

std::string Escape(const std::wstring& text, bool attribute) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t c : text) {
        if (!IsXmlChar(c)) continue;
        switch (c) {
        case L'&': escaped += L"&amp;"; break;
        case L'<': escaped += L"&lt;"; break;
        case L'>':
            if (attribute)
                escaped += c;
            else
                escaped += L"&gt;";
            break;
        case L'"':
            if (attribute)
                escaped += L"&quot;";
            else
                escaped += c;
            break;
        case L'\'':
            if (attribute)
                escaped += L"&apos;";
            else
                escaped += c;
            break;
        default: escaped += c;
        }
    }
    return WideToUtf8(escaped);
}

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

[[noreturn]] void Malformed(const std::wstring& what) {
    throw Exception(L"The node tree file is not valid: " + what, EBADMSG);
}

uint32_t ParseNodeId(const std::wstring& text) {
    if (text.empty() || text.size() > 10) Malformed(L"the node id \"" + text + L"\" is no number");
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') Malformed(L"the node id \"" + text + L"\" is no number");
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (value >= NODE_ID_NONE) Malformed(L"the node id \"" + text + L"\" is out of range");
    return static_cast<uint32_t>(value);
}

bool IsFormattingWhiteSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

ExpatXMLStorage::ExpatXMLStorage(CNodeContainer& container) : CStorageBase(container) {}

ExpatXMLStorage::~ExpatXMLStorage() = default;

std::string ExpatXMLStorage::EscapeAttribute(const std::wstring& text) { return Escape(text, true); }

std::string ExpatXMLStorage::EscapeText(const std::wstring& text) { return Escape(text, false); }

// ---- Writing ---------------------------------------------------------------------

std::string ExpatXMLStorage::SaveToString() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";
    CNodeBase* root = m_container.FindNode(ROOT_NODE_ID);
    if (!root) throw Exception(L"The node tree has no root", EINVAL);
    WriteNode(out, *root, 0);
    return out;
}

void ExpatXMLStorage::Save(const std::wstring& path) {
    const std::string bytes = SaveToString();
    std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "wbe");
    if (!file) throw Exception(L"Cannot open " + path + L" for writing", errno);
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const int err = errno;
    if (std::fclose(file) != 0 || written != bytes.size()) throw Exception(L"Cannot write " + path, err ? err : EIO);
}

void ExpatXMLStorage::WriteNode(std::string& out, CNodeBase& node, int depth) {
    const char* element = node.IsComputer() ? "ComputerNode" : "GroupNode";
    if (depth == 1) out += '\n';
    Indent(out, depth);
    out += '<';
    out += element;
    out += " ID=\"" + std::to_string(node.GetId()) + "\"";
    out += " LogFile=\"" + EscapeAttribute(node.GetLogFileName()) + "\"";
    out += " NodeName=\"" + EscapeAttribute(node.GetName()) + "\">\n";
    WriteConfig(out, std::wstring(), node.UpdateData(), depth + 1, depth == 0);
    for (const auto& child : node.GetChildren()) WriteNode(out, *child, depth + 1);
    if (depth == 0) out += '\n';
    Indent(out, depth);
    out += "</";
    out += element;
    out += ">\n";
}

void ExpatXMLStorage::WriteConfig(std::string& out, const std::wstring& name, const CConfigTree& tree, int depth,
                                  bool blankLineFirst) {
    if (blankLineFirst) out += '\n';
    Indent(out, depth);
    out += "<Config";
    if (!name.empty()) out += " Name=\"" + EscapeAttribute(name) + "\"";
    const std::wstring value = tree.GetString();
    if (!tree.HasNoChildren()) {
        out += '>' + EscapeText(value) + '\n';
        for (const auto& [childName, child] : tree.GetChildren()) WriteConfig(out, childName, *child, depth + 1, false);
        Indent(out, depth);
        out += "</Config>\n";
    } else if (!value.empty()) {
        out += '>' + EscapeText(value) + "</Config>\n";
    } else {
        out += "/>\n";
    }
}

// ---- Reading ---------------------------------------------------------------------

void ExpatXMLStorage::Load(const std::wstring& path) {
    if (!FileExists(path)) {
        m_container.EnsureRootPermissions();
        return;
    }
    m_loaders.clear();
    m_configPending = false;
    m_current = Current::None;
    m_ignoreDepth = -1;

    // The digest trailer is no part of the document: the parser gets only
    // the bytes before it.
    const std::string bytes = ReadFileBytes(path);
    const size_t windowStart = bytes.size() > CStorage::kTrailerWindow ? bytes.size() - CStorage::kTrailerWindow : 0;
    const size_t trailer = bytes.find(CStorage::kTrailerStart, windowStart);
    const size_t length = trailer == std::string::npos ? bytes.size() : trailer;
    try {
        parseBuffer(bytes.data(), length);
    } catch (...) {
        m_loaders.clear();
        throw;
    }
    m_loaders.clear();
}

void ExpatXMLStorage::onElement(int depth, const std::wstring& name) { StartElement(depth, name, false); }

void ExpatXMLStorage::onBranch(int depth, const std::wstring& name) { StartElement(depth, name, true); }

void ExpatXMLStorage::onEndElement(int depth, const std::wstring& name) { EndElement(depth, name); }

void ExpatXMLStorage::onEndBranch(int depth, const std::wstring& name) { EndElement(depth, name); }

void ExpatXMLStorage::StartElement(int depth, const std::wstring& name, bool branch) {
    if (m_ignoreDepth >= 0) return;
    ResolvePendingConfig();
    if (name == kGroupNode || name == kComputerNode) {
        if (!m_loaders.empty()) {
            CSAXLoadBase& parent = *m_loaders.back();
            if (!parent.open.empty()) Malformed(L"a node element inside a Config element");
            if (parent.IsComputer()) Malformed(L"a node element inside a computer");
            // Parents always exist before their children.
            CreateNode(parent);
        }
        std::unique_ptr<CSAXLoadBase> loader;
        if (name == kGroupNode)
            loader = std::make_unique<CSAXLoadGroupNode>();
        else
            loader = std::make_unique<CSAXLoadComputerNode>();
        loader->depth = depth;
        m_loaders.push_back(std::move(loader));
        m_current = Current::Node;
        return;
    }
    if (name == kConfig && !m_loaders.empty()) {
        CSAXLoadBase& loader = *m_loaders.back();
        if (loader.created) Malformed(L"node data after the node's children");
        if (loader.open.empty()) {
            loader.open.push_back({&loader.data, depth, branch, 0});
            m_current = Current::DataRoot;
        } else {
            loader.open.back().children++;
            m_configPending = true;
            m_pendingBranch = branch;
            m_pendingDepth = depth;
            m_current = Current::Config;
        }
        return;
    }
    // Any other element is skipped with its content.
    m_ignoreDepth = depth;
    m_current = Current::Ignored;
}

void ExpatXMLStorage::onAttribute(int depth, const std::wstring& name, const std::wstring& value) {
    if (m_ignoreDepth >= 0) return;
    switch (m_current) {
    case Current::Node: {
        CSAXLoadBase& loader = *m_loaders.back();
        if (loader.depth != depth) return;
        if (name == L"ID")
            loader.nodeId = ParseNodeId(value);
        else if (name == L"LogFile")
            loader.logFileName = value;
        else if (name == L"NodeName")
            loader.displayName = value;
        return;
    }
    case Current::Config:
        if (m_configPending && depth == m_pendingDepth && name == L"Name") {
            CSAXLoadBase& loader = *m_loaders.back();
            CConfigTree* node = loader.open.back().node->AddChild(value);
            loader.open.push_back({node, depth, m_pendingBranch, 0});
            m_configPending = false;
        }
        return;
    default: return;
    }
}

void ExpatXMLStorage::ResolvePendingConfig() {
    if (!m_configPending) return;
    CSAXLoadBase& loader = *m_loaders.back();
    CConfigTree* node = loader.open.back().node->AddChild(std::wstring());
    loader.open.push_back({node, m_pendingDepth, m_pendingBranch, 0});
    m_configPending = false;
}

void ExpatXMLStorage::onElementContents(int depth, const std::wstring& name, const std::wstring& contents) {
    if (m_ignoreDepth >= 0 || name != kConfig || m_loaders.empty()) return;
    ResolvePendingConfig();
    CSAXLoadBase& loader = *m_loaders.back();
    if (loader.open.empty() || loader.open.back().depth != depth) return;
    const CSAXLoadBase::OpenConfig& open = loader.open.back();
    if (!open.branch) {
        // A leaf value is written inline and exactly: it is read exactly.
        open.node->SetString(contents);
        return;
    }
    // The value of a node with children is followed by the line feeds and
    // indentation of the lines of its children and of its end tag.
    std::wstring formatting;
    const std::wstring childGap = L"\n" + std::wstring(static_cast<size_t>(depth + 1) * 2, L' ');
    for (int i = 0; i < open.children; ++i) formatting += childGap;
    formatting += L"\n" + std::wstring(static_cast<size_t>(depth) * 2, L' ');
    std::wstring value = contents;
    if (value.size() >= formatting.size() &&
        value.compare(value.size() - formatting.size(), formatting.size(), formatting) == 0) {
        value.resize(value.size() - formatting.size());
    } else {
        // Laid out by another hand: all trailing white space is formatting.
        while (!value.empty() && IsFormattingWhiteSpace(value.back())) value.pop_back();
    }
    open.node->SetString(value);
}

void ExpatXMLStorage::EndElement(int depth, const std::wstring& name) {
    if (m_ignoreDepth >= 0) {
        if (depth == m_ignoreDepth) m_ignoreDepth = -1;
        m_current = Current::None;
        return;
    }
    ResolvePendingConfig();
    m_current = Current::None;
    if (m_loaders.empty()) return;
    CSAXLoadBase& loader = *m_loaders.back();
    if (name == kConfig) {
        if (!loader.open.empty() && loader.open.back().depth == depth) loader.open.pop_back();
        return;
    }
    if ((name == kGroupNode || name == kComputerNode) && loader.depth == depth) {
        CreateNode(loader);
        m_loaders.pop_back();
    }
}

void ExpatXMLStorage::CreateNode(CSAXLoadBase& loader) {
    if (loader.created) return;
    CSAXLoadBase* parent = nullptr;
    for (size_t i = 1; i < m_loaders.size(); ++i) {
        if (m_loaders[i].get() == &loader) parent = m_loaders[i - 1].get();
    }
    uint32_t id = NODE_ID_NONE;
    if (!parent) {
        if (loader.IsComputer() || loader.nodeId != ROOT_NODE_ID)
            Malformed(L"the outermost element is not the root group (ID 0)");
        id = ROOT_NODE_ID;
        m_container.SetNodeLogFileName(id, loader.logFileName);
    } else {
        if (loader.nodeId == ROOT_NODE_ID) Malformed(L"a node below the root has the root's id 0");
        if (loader.nodeId != NODE_ID_NONE && m_container.FindNode(loader.nodeId))
            Malformed(L"the node id " + std::to_wstring(loader.nodeId) + L" occurs twice");
        if (loader.IsComputer()) {
            std::wstring netName;
            if (const CConfigTree* specific = loader.data.GetChild(L"specific")) {
                if (const CConfigTree* net = specific->GetChild(L"NetName")) netName = net->GetString();
            }
            id = m_container.AddComputerNode(parent->createdId, loader.displayName, netName, loader.nodeId,
                                             loader.logFileName, false);
        } else {
            id = m_container.InsertGroupNode(parent->createdId, loader.displayName, loader.nodeId, loader.logFileName);
        }
        if (id == NODE_ID_NONE) Malformed(L"the node " + std::to_wstring(loader.nodeId) + L" could not be created");
    }
    m_container.LoadNodeData(id, std::move(loader.data));
    loader.created = true;
    loader.createdId = id;
}
