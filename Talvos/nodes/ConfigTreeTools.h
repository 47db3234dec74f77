#pragma once
// Operations on data trees that the node classes need beyond CConfigTree's
// own: removing single children of a name and comparing a child with a bare
// value.

#include "DataTypes/CConfigTree.h"

#include <functional>
#include <string>

// Removes the children of the name for which match answers true (only the
// first such child with firstOnly); the other children of that name keep
// their order and subtrees. The number removed.
size_t RemoveChildrenIf(CConfigTree& parent, const std::wstring& name,
                        const std::function<bool(const CConfigTree&)>& match, bool firstOnly);

// Whether a child of the name has exactly the value and no children.
bool HasBareChild(const CConfigTree& parent, const std::wstring& name, const std::wstring& value);
