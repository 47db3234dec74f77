/*
 * Reads and writes node descriptions kept as children of one CConfigTree: a child's name is the
 * node id, its value the kind word, its own children the fields. Reading starts with First and
 * goes on with Next until false, the getters answering for the item under the cursor; AddNode
 * appends to the same tree. That tree is the object's own or one lent by the caller, which must
 * outlive its use here. The cursor is an iterator into it, so after the current item is removed
 * elsewhere, First or Reset must come before any other read.
 */
#include "DataTypes/CNodeInfoTree.h"

#include "corlibw/StringUtils.h"

#include <string>
#include <vector>

namespace {

const wchar_t* const kName = L"NodeInfoTagName";
const wchar_t* const kNetName = L"NodeInfoTagNetName";
const wchar_t* const kHasChildren = L"NodeHasChildren";
const wchar_t* const kDataType = L"DataType";
const wchar_t* const kError = L"Error";
const wchar_t* const kSoftwareId = L"SoftwareID";
const wchar_t* const kParentId = L"NodeInfoParentID";
const wchar_t* const kStatus = L"NodeStatus";
const wchar_t* const kSoftwareIds = L"SoftwareIDs";
const wchar_t* const kDescribedParent = L"ParentID";

// Indexed by the kind value, so the order must follow the NodeKind constants, with
// NodeKindComputerPull last. GetNodeKind searches the same table for the way back.
const wchar_t* const kKindWords[] = {
    L"Network", L"Group", L"Computer", L"Unknown", L"VirtualGroup", L"VirtualGroupContainer", L"ComputerPull"};

uint32_t ReadUnsigned(const std::wstring& text) { return static_cast<uint32_t>(Str2Num(text)); }

// Writes 0xFFFFFFFF as "4294967295", not as "-1".
std::wstring WriteUnsigned(uint32_t value) { return std::to_wstring(value); }

// The ids 3 and 7 give "3,7", an empty list gives an empty text. GetSoftwareIDs splits at the same
// comma.
std::wstring JoinIds(const std::vector<uint32_t>& ids) {
    std::wstring text;
    for (uint32_t id : ids) {
        if (!text.empty()) text += L",";
        text += WriteUnsigned(id);
    }
    return text;
}

}  // namespace

const wchar_t* NodeKindWord(int32_t kind) {
    // Keeps the index inside the table: a negative kind or one above NodeKindComputerPull is
    // written as "Unknown".
    if (kind < 0 || kind > NodeKindComputerPull) return kKindWords[NodeKindUnknown];
    return kKindWords[kind];
}

// The cursor is taken from m_ownTree, which must therefore be declared before it, as members are
// initialised in declaration order.
CNodeInfoTree::CNodeInfoTree() : m_tree(&m_ownTree), m_cursor(m_ownTree.GetChildren().begin()) {}

CNodeInfoTree::CNodeInfoTree(CConfigTree* tree) : m_tree(tree ? tree : &m_ownTree) {
    m_cursor = m_tree->GetChildren().begin();
}

// The copy starts at the first child, not at the original's position, and must not be used after
// the original is gone if that one works on its own tree.
CNodeInfoTree::CNodeInfoTree(const CNodeInfoTree& other) {
    // A copy works on the tree of the original: the original's own tree when
    // it works on that one.
    m_tree = other.m_tree;
    m_cursor = m_tree->GetChildren().begin();
}

// Shares the tree in the same way as the copy constructor; the content of this object's own tree
// is neither copied nor cleared. Self-assignment keeps the cursor where it is.
CNodeInfoTree& CNodeInfoTree::operator=(const CNodeInfoTree& other) {
    if (this != &other) {
        m_tree = other.m_tree;
        m_cursor = m_tree->GetChildren().begin();
    }
    return *this;
}

CNodeInfoTree::~CNodeInfoTree() = default;

// Null switches back to the object's own tree, with whatever that still holds.
void CNodeInfoTree::Reset(CConfigTree* tree) {
    m_tree = tree ? tree : &m_ownTree;
    m_cursor = m_tree->GetChildren().begin();
}

// Empties a lent tree as well, so the caller's data goes. The old cursor pointed at a destroyed
// child and has to be taken anew.
void CNodeInfoTree::Clear() {
    m_tree->DeleteChildren();
    m_cursor = m_tree->GetChildren().begin();
}

bool CNodeInfoTree::AtEnd() const { return m_cursor == m_tree->GetChildren().end(); }

const CConfigTree* CNodeInfoTree::Current() const { return AtEnd() ? nullptr : m_cursor->second.get(); }

// A child counts as a node item only if it has the name field. This passes over the entry written
// by SetDescribedParentID. The constructors and Reset do not skip, so call First before reading.
void CNodeInfoTree::SkipToItem() {
    while (!AtEnd() && !m_cursor->second->HasKey(kName)) ++m_cursor;
}

bool CNodeInfoTree::First() {
    m_cursor = m_tree->GetChildren().begin();
    SkipToItem();
    return !AtEnd();
}

bool CNodeInfoTree::Next() {
    // An end iterator must not be advanced; calling Next again after the last item just returns
    // false.
    if (AtEnd()) return false;
    ++m_cursor;
    SkipToItem();
    return !AtEnd();
}

// Unlike Current, this falls back to the first child at the end and is null only for an empty
// tree, so it cannot serve as the test that ends a loop.
CConfigTree* CNodeInfoTree::GetCurrentItem() const {
    const auto& children = m_tree->GetChildren();
    if (AtEnd()) return children.empty() ? nullptr : children.begin()->second.get();
    return m_cursor->second.get();
}

// "Error" means that there is no current item; an item without the field gives an empty text.
// GetNetName does the same.
std::wstring CNodeInfoTree::GetName() const {
    const CConfigTree* item = Current();
    if (!item) return L"Error";
    const CConfigTree* key = item->GetChild(kName);
    return key ? key->GetString() : std::wstring();
}

std::wstring CNodeInfoTree::GetNetName() const {
    const CConfigTree* item = Current();
    if (!item) return L"Error";
    const CConfigTree* key = item->GetChild(kNetName);
    return key ? key->GetString() : std::wstring();
}

int32_t CNodeInfoTree::GetDataType() const {
    const CConfigTree* item = Current();
    const CConfigTree* key = item ? item->GetChild(kDataType) : nullptr;
    return key ? Str2Num(key->GetString()) : 0;
}

// Accepts the words "True" and "False", exactly so spelled, besides the number that AddNode
// writes.
uint32_t CNodeInfoTree::GetError() const {
    const CConfigTree* item = Current();
    const CConfigTree* key = item ? item->GetChild(kError) : nullptr;
    if (!key) return 0;
    const std::wstring value = key->GetString();
    if (value == L"True") return 1;
    if (value == L"False") return 0;
    return ReadUnsigned(value);
}

uint32_t CNodeInfoTree::GetSoftwareID() const {
    const CConfigTree* item = Current();
    const CConfigTree* key = item ? item->GetChild(kSoftwareId) : nullptr;
    return key ? ReadUnsigned(key->GetString()) : 0xFFFFFFFF;
}

uint32_t CNodeInfoTree::GetParentID() const {
    const CConfigTree* item = Current();
    const CConfigTree* key = item ? item->GetChild(kParentId) : nullptr;
    return key ? ReadUnsigned(key->GetString()) : 0xFFFFFFFF;
}

uint32_t CNodeInfoTree::GetNodeStatus() const {
    const CConfigTree* item = Current();
    const CConfigTree* key = item ? item->GetChild(kStatus) : nullptr;
    return key ? ReadUnsigned(key->GetString()) : 0xFFFFFFFF;
}

bool CNodeInfoTree::HasChildren() const {
    const CConfigTree* item = Current();
    const CConfigTree* key = item ? item->GetChild(kHasChildren) : nullptr;
    return key && key->GetString() == L"True";
}

// Without the field, ids keeps what the caller had in it; it is cleared only when there is a list
// to read.
void CNodeInfoTree::GetSoftwareIDs(std::vector<uint32_t>& ids) const {
    const CConfigTree* item = Current();
    const CConfigTree* key = item ? item->GetChild(kSoftwareIds) : nullptr;
    if (!key) return;
    ids.clear();
    std::vector<std::wstring> pieces;
    Tokenize(key->GetString(), pieces, L",", true);
    for (const std::wstring& piece : pieces) ids.push_back(static_cast<uint32_t>(Str2Num(piece)));
}

uint32_t CNodeInfoTree::GetNodeID() const {
    if (AtEnd()) return 0xFFFFFFFF;
    return ReadUnsigned(m_cursor->first);
}

// Without a current item the answer is NodeKindComputer, while a word not in the table gives
// NodeKindUnknown. Blanks around the word are ignored.
int32_t CNodeInfoTree::GetNodeKind() const {
    const CConfigTree* item = Current();
    if (!item) return NodeKindComputer;
    const std::wstring word = get_trim(item->GetString());
    for (int32_t kind = NodeKindNetwork; kind <= NodeKindComputerPull; ++kind)
        if (word == kKindWords[kind]) return kind;
    return NodeKindUnknown;
}

// Returns true even at the end, where the record gets the name "Error" and the id 0xFFFFFFFF.
// Whether there is an item is known from First and Next.
bool CNodeInfoTree::FillNodeInfo(ConsoleNodeRecord& record) const {
    record.displayName = GetName();
    record.netName = GetNetName();
    record.kind = GetNodeKind();
    record.dataType = GetDataType();
    record.nodeId = GetNodeID();
    record.hasChildren = HasChildren();
    record.error = GetError();
    record.softwareId = GetSoftwareID();
    record.parentId = GetParentID();
    record.nodeStatus = GetNodeStatus();
    GetSoftwareIDs(record.softwareIds);
    return true;
}

bool CNodeInfoTree::IsEndMarker() const { return GetName() == kEndMarkerName; }

// Read from the tree itself, so the cursor's position does not matter.
uint32_t CNodeInfoTree::GetDescribedParentID() const {
    const CConfigTree* key = m_tree->GetChild(kDescribedParent);
    return key ? ReadUnsigned(key->GetString()) : 0xFFFFFFFF;
}

CConfigTree* CNodeInfoTree::AddNode(const ConsoleNodeRecord& record) {
    // AddChild and not SetChild: a second record with the same id becomes a second item. Children
    // are sorted by the text of the id, so a walk meets "10" before "2", whatever the order of
    // adding.
    CConfigTree* item = m_tree->AddChild(Num2Str(record.nodeId), NodeKindWord(record.kind));
    item->SetChild(kName, record.displayName);
    item->SetChild(kNetName, record.netName);
    item->SetChild(kHasChildren, record.hasChildren ? L"True" : L"False");
    item->SetChild(kDataType, Num2Str(record.dataType));
    item->SetChild(kError, WriteUnsigned(record.error));
    item->SetChild(kSoftwareId, WriteUnsigned(record.softwareId));
    item->SetChild(kParentId, WriteUnsigned(record.parentId));
    item->SetChild(kStatus, WriteUnsigned(record.nodeStatus));
    item->SetChild(kSoftwareIds, JoinIds(record.softwareIds));
    // Iterators of the children stay valid when one is added; only the
    // cursor of a tree that was empty (at the end) moves onto the first item.
    if (m_tree->GetChildren().size() == 1) m_cursor = m_tree->GetChildren().begin();
    return item;
}

CConfigTree* CNodeInfoTree::AddNode(uint32_t nodeId, int32_t kind, int32_t dataType, const std::wstring& displayName,
                                    const std::wstring& netName, bool hasChildren, uint32_t error, uint32_t softwareId,
                                    uint32_t parentId, uint32_t nodeStatus, const std::vector<uint32_t>& softwareIds) {
    ConsoleNodeRecord record;
    record.nodeId = nodeId;
    record.kind = kind;
    record.dataType = dataType;
    record.displayName = displayName;
    record.netName = netName;
    record.hasChildren = hasChildren;
    record.error = error;
    record.softwareId = softwareId;
    record.parentId = parentId;
    record.nodeStatus = nodeStatus;
    record.softwareIds = softwareIds;
    return AddNode(record);
}

// An ordinary item recognised by its display name alone. Its key "0" sorts before that of node 5,
// so a walk need not meet it last.
CConfigTree* CNodeInfoTree::AddEndMarker(int32_t kind, int32_t dataType) {
    ConsoleNodeRecord record;
    record.nodeId = 0;
    record.kind = kind;
    record.dataType = dataType;
    record.displayName = kEndMarkerName;
    return AddNode(record);
}

// Stored beside the node items under "ParentID", apart from each item's own "NodeInfoParentID". A
// second call overwrites the first.
void CNodeInfoTree::SetDescribedParentID(uint32_t id) { m_tree->SetChild(kDescribedParent, Num2Str(id)); }
