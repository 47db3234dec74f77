#include "nodes/CVirtualGroupFilterWildcard.h"

#include "nodes/CComputerNode.h"

#include "corlibw/StringUtils.h"
#include "service/WildcardMatch.h"

CVirtualGroupFilterWildcard::CVirtualGroupFilterWildcard(const VirtualGroupFilterInfo& info)
    : CVirtualGroupFilterBase(info, false), m_pattern(getLower(info.mcSearchCriteria)) {}

bool CVirtualGroupFilterWildcard::MatchText(const std::wstring& text) const {
    // Placeholders for escaped characters are drawn afresh for each text, so
    // that none of them occurs in the pattern or the text.
    return MatchWildcard(m_pattern, getLower(text));
}

bool CVirtualGroupFilterWildcard::Match(CComputerNode& node) const {
    return MatchText(node.GetName()) || MatchText(node.GetNetName());
}
