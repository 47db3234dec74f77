#pragma once
// A path text. Components are joined with "/"; when a path is taken apart,
// "\" counts as a separator too, so names that come in Windows form split the
// same way.

#include <string>

class CPathString : public std::wstring {
public:
    CPathString() = default;
    CPathString(const std::wstring& path) : std::wstring(path) {}
    CPathString(std::wstring&& path) : std::wstring(std::move(path)) {}
    CPathString(const wchar_t* path) : std::wstring(path ? path : L"") {}

    // Appends a component with exactly one separator between: separators at
    // the end of the path and at the start of the component are dropped
    // (so a component never turns a path into an absolute one). A component
    // that is empty or only separators leaves the path as it is; an empty
    // path becomes the component as given. Returns the path.
    CPathString& Extend(const std::wstring& component);
    // A copy extended by the component.
    CPathString getExtend(const std::wstring& component) const;

    // The directory part: the text before the last separator ("" without
    // one; "/" for a name directly under the root).
    CPathString GetPath() const;
    // The text after the last separator (the whole text without one).
    std::wstring GetName() const;
    // The extension of the name with its dot ("a/b.tar.gz" gives ".gz"); ""
    // when the name has no dot.
    std::wstring GetExt() const;
};
