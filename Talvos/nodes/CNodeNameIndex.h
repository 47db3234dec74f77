#pragma once
// Node ids by a name, case ignored the way EqualsNoCase ignores it: each
// name (folded to lower case) keeps the ids that bear it in ascending order,
// so the node with the smallest id is found at once. Not locked: the
// container holds its map lock around every use.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CNodeNameIndex {
public:
    // The folded form of a name that the index keys by.
    static std::wstring Key(std::wstring_view name);

    // Both take the folded key.
    void Add(const std::wstring& key, uint32_t id);
    void Remove(const std::wstring& key, uint32_t id);

    // The smallest id bearing the name (any case).
    bool FindFirst(std::wstring_view name, uint32_t& id) const;
    bool Contains(std::wstring_view name) const;
    void Clear() { m_ids.clear(); }

private:
    // Usually one id per name; more where names repeat.
    std::unordered_map<std::wstring, std::vector<uint32_t>> m_ids;
};
