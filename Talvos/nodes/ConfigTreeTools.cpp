#include "nodes/ConfigTreeTools.h"

#include <vector>

size_t RemoveChildrenIf(CConfigTree& parent, const std::wstring& name,
                        const std::function<bool(const CConfigTree&)>& match, bool firstOnly) {
    // CConfigTree removes children by name only: keep copies of the ones that
    // stay, remove all of the name and add the kept ones back in order.
    std::vector<CConfigTree> kept;
    size_t removed = 0;
    auto range = parent.GetChildren().equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if ((!firstOnly || removed == 0) && match(*it->second))
            ++removed;
        else
            kept.push_back(*it->second);
    }
    if (removed == 0) return 0;
    parent.RemoveChild(name);
    for (const auto& child : kept) parent.AddChild(name)->CopyFrom(child);
    return removed;
}

bool HasBareChild(const CConfigTree& parent, const std::wstring& name, const std::wstring& value) {
    auto range = parent.GetChildren().equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->GetString() == value && it->second->HasNoChildren()) return true;
    }
    return false;
}
