#include "core/SplitQuoted.h"

namespace {

constexpr std::wstring_view kQuotes = L"\"'";

template <class Container>
void Split(Container& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted, bool skipEmpty) {
    const size_t n = text.size();
    size_t p = 0;
    for (;;) {
        if (skipEmpty) {
            p = text.find_first_not_of(delimiters, p);
            if (p == std::wstring_view::npos) return;
        }
        size_t e = text.find_first_of(delimiters, p);
        size_t step = 1;
        if (keepQuoted && e != std::wstring_view::npos) {
            const size_t q = text.find_first_of(kQuotes, p);
            if (q != std::wstring_view::npos && q < e) {
                const size_t c = text.find_first_of(kQuotes, q + 1);
                e = c == std::wstring_view::npos ? std::wstring_view::npos : text.find_first_of(delimiters, c + 1);
                if (e != std::wstring_view::npos && q == p && kQuotes.find(text[e - 1]) != std::wstring_view::npos) {
                    ++p;
                    --e;
                    step = 2;
                }
            }
        }
        if (e == std::wstring_view::npos) {
            out.emplace_back(text.substr(p < n ? p : n));
            return;
        }
        out.emplace_back(text.substr(p, e - p));
        p = e + step;
        if (p > n) return;
    }
}

}  // namespace

void SplitQuoted(std::list<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted,
                 bool skipEmpty) {
    Split(out, text, delimiters, keepQuoted, skipEmpty);
}

void SplitQuoted(std::vector<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted,
                 bool skipEmpty) {
    Split(out, text, delimiters, keepQuoted, skipEmpty);
}
