#pragma once
// Computers whose display name, or else network name, matches a wildcard
// pattern without regard to case: "*" any run, "?" one character, and "\\",
// "\?", "\*" the characters themselves. The whole name must match.

#include "nodes/CVirtualGroupFilterBase.h"

#include <string>

class CVirtualGroupFilterWildcard : public CVirtualGroupFilterBase {
public:
    explicit CVirtualGroupFilterWildcard(const VirtualGroupFilterInfo& info);
    bool Match(CComputerNode& node) const override;

private:
    bool MatchText(const std::wstring& text) const;

    std::wstring m_pattern;  // lower-cased once
};
