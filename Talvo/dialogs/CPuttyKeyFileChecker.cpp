/*
 * Decides from the second line of a key file whether it is encrypted. Check tests type and size
 * before it opens the file, then reads two lines with ReadLine, which gives up on binary or
 * overlong input. A failure is logged and leaves hasPassPhrase untouched.
 */
#include "CPuttyKeyFileChecker.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

// One line of at most kMaxLineLength characters, without its line end;
// false at the end of the file, for a longer line or for binary bytes.
bool ReadLine(std::ifstream& in, std::string& line) {
    line.clear();
    char c = 0;
    bool any = false;
    while (in.get(c)) {
        any = true;
        if (c == '\n') return true;
        const auto byte = static_cast<unsigned char>(c);
        // Tab and carriage return pass, so files with CRLF line ends are read; Trimmed drops the
        // return later. Bytes from 0x80 up pass too.
        if (byte == 0 || (byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F) return false;
        line.push_back(c);
        if (line.size() > CPuttyKeyFileChecker::kMaxLineLength) return false;
    }
    // A last line without a line end still counts; at the end of the file with nothing read the
    // answer is false.
    return any;
}

std::string Trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool CPuttyKeyFileChecker::Check(bool& hasPassPhrase) const {
    const std::string path = WideToUtf8(m_path);
    struct stat info {};
    // Directories, pipes and devices are refused here, before an open could block on them.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        KVLOG(KvLogInfo, L"The key file " << m_path << L" cannot be read");
        return false;
    }
    if (static_cast<size_t>(info.st_size) > kMaxFileSize) {
        KVLOG(KvLogInfo, L"The key file " << m_path << L" is too large for a PuTTY key file");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string first, second;
    if (!in || !ReadLine(in, first) || !ReadLine(in, second)) {
        KVLOG(KvLogInfo, L"The key file " << m_path << L" is no PuTTY key file");
        return false;
    }
    // Anything but "none" counts as encrypted: "Encryption: aes256-cbc" gives true, "encryption:
    // NONE" with blanks around it gives false.
    hasPassPhrase = !EqualsNoCase(Trimmed(second), "Encryption: none");
    KVLOG(KvLogDebug, L"The key file " << m_path << (hasPassPhrase ? L" is" : L" is not") << L" encrypted");
    return true;
}
