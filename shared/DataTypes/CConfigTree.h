#pragma once
// A tree of named settings: every node has a text value and any number of
// named children, to any depth. Configuration data uses three levels by
// convention (root, one child per section, one child per key holding the
// key's value); node descriptions use deeper trees of the same type.
//
// Children are kept in name order by plain character-code comparison (case
// matters: "B" comes before "a", "key10" before "key2"). Several children may
// share a name; a child added under a name already present goes after the
// existing ones, and lookups by name find the first of them.
//
// A node owns its children. Child pointers handed out stay valid until that
// child is removed or an ancestor is cleared or destroyed.

#include "DataTypes/CPluginConfigData.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

class BasicConfig;

class CConfigTree {
public:
    // Ordered by std::less<> so that a name given as a literal is looked up
    // without building a string for it.
    using Children = std::multimap<std::wstring, std::unique_ptr<CConfigTree>, std::less<>>;

    explicit CConfigTree(std::wstring value = std::wstring());
    CConfigTree(const CConfigTree& other);
    CConfigTree& operator=(const CConfigTree& other);
    // Takes the value and children of other, which is left empty.
    CConfigTree(CConfigTree&& other) noexcept = default;
    CConfigTree& operator=(CConfigTree&& other) noexcept = default;
    ~CConfigTree();

    std::wstring GetString() const { return m_value; }
    void SetString(const std::wstring& value) { m_value = value; }

    const Children& GetChildren() const { return m_children; }
    bool HasNoChildren() const { return m_children.empty(); }

    // Always adds a new child, after any children of the same name.
    CConfigTree* AddChild(const std::wstring& name, const std::wstring& value = std::wstring());
    // The first child of that name takes the value and is returned; without
    // one, a new child is added.
    CConfigTree* SetChild(const std::wstring& name, const std::wstring& value);
    bool HasKey(const std::wstring& name) const;
    bool HasKey(const wchar_t* name) const;
    // The first child of that name, or null.
    CConfigTree* GetChild(const std::wstring& name);
    const CConfigTree* GetChild(const std::wstring& name) const;
    CConfigTree* GetChild(const wchar_t* name);
    const CConfigTree* GetChild(const wchar_t* name) const;
    // The first child of that name, or this node itself when there is none.
    CConfigTree* GetValue(const std::wstring& name);
    const CConfigTree* GetValue(const std::wstring& name) const;
    // Destroys every child of that name; true when there was at least one.
    bool RemoveChild(const std::wstring& name);
    // Destroys all children; true when there were any.
    bool DeleteChildren();

    // Makes this node a deep copy of other (value and children, duplicate
    // names and their order kept).
    void CopyFrom(const CConfigTree& other);
    // Exchanges value and children with other (no copy).
    void Swap(CConfigTree& other);
    // Takes other's values into this tree: each child of other sets the
    // first child of its name here (adding one when missing) and is merged
    // into it. Nothing is removed; this node's own value stays.
    void Merge(const CConfigTree& other);

    // Same values and child counts, and every child matches the child of the
    // same name and the same rank among children of that name on the other
    // side, to any depth. The order in which the children were added does
    // not matter otherwise.
    bool operator==(const CConfigTree& other) const;
    bool operator!=(const CConfigTree& other) const { return !(*this == other); }

    // Appends one child per section of the store and one grandchild per key.
    void LoadFromBasicConfig(const BasicConfig& config);
    // Writes every section/key pair (the first two levels below this node)
    // into the store; deeper levels are not written.
    void SaveToBasicConfig(BasicConfig& config) const;

    // Replaces the children with the sections and keys of the map.
    void LoadFromSectionMap(const CPluginConfigData& map);
    // Replaces the map's content with the sections and keys of this tree; of
    // duplicate sections or keys the first in tree order wins.
    void SaveToSectionMap(CPluginConfigData& map) const;

private:
    void AppendCopyOf(const CConfigTree& other);
    void MergeFrom(const CConfigTree& source);

    std::wstring m_value;
    Children m_children;
};
