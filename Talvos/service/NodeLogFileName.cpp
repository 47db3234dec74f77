#include "service/NodeLogFileName.h"

#include "service/CKvFileException.h"

#include "corlibw/StringConv.h"
#include "corlibw/WFormat.h"

#include <cerrno>

#include <sys/stat.h>

namespace {

// Any entry of that name counts as taken, a directory too: the log could not
// be written there either.
bool NameTaken(const std::wstring& path) {
    struct stat info;
    return ::lstat(WideToUtf8(path).c_str(), &info) == 0;
}

// Every two-letter prefix from AA to ZZ.
constexpr int kPrefixCount = 26 * 26;

}  // namespace

std::wstring MakeNodeLogFileName(const std::wstring& directory, uint32_t nodeId) {
    std::wstring base = directory;
    if (!base.empty() && base.back() != L'/') base += L'/';
    wchar_t prefix[3] = {L'K', L'V', 0};
    for (int tries = 0; tries < kPrefixCount; ++tries) {
        const std::wstring path = base + FormatW(L"%s%8.8lx.log", prefix, nodeId);
        if (!NameTaken(path)) return path;
        // The first letter cycles fastest; ZZ is followed by AA.
        if (prefix[0] != L'Z') {
            ++prefix[0];
        } else {
            prefix[0] = L'A';
            prefix[1] = prefix[1] != L'Z' ? prefix[1] + 1 : L'A';
        }
    }
    // Every prefix is taken: going round again would never end.
    throw CKvFileException(EEXIST);
}
