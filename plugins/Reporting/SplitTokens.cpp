/*
 * Cuts a text into tokens by searching for one delimiter after another, with the quote state
 * starting afresh at each token; results are appended to the list, which is not cleared first.
 */
#include "SplitTokens.h"

namespace {

size_t FindDelimiter(const std::wstring& text, const std::wstring& delimiters, size_t from, bool honourQuotes) {
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        // The quotes stay in the token; an unclosed one hides all later delimiters.
        if (honourQuotes && text[i] == L'"') quoted = !quoted;
        if (!quoted && delimiters.find(text[i]) != std::wstring::npos) return i;
    }
    return std::wstring::npos;
}

}  // namespace

void SplitTokens(std::list<std::wstring>& out, const std::wstring& text, const std::wstring& delimiters,
                 bool honourQuotes, bool skipEmpty) {
    size_t position = 0;
    // The end position still counts: without skipEmpty, "a," gives "a" and then an empty token at
    // position 2.
    while (position <= text.size()) {
        if (skipEmpty) {
            position = text.find_first_not_of(delimiters, position);
            if (position == std::wstring::npos) return;
        }
        const size_t end = FindDelimiter(text, delimiters, position, honourQuotes);
        if (end == std::wstring::npos) {
            out.push_back(text.substr(position));
            return;
        }
        out.push_back(text.substr(position, end - position));
        position = end + 1;
    }
}
