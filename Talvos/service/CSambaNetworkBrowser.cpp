#include "service/CSambaNetworkBrowser.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "service/FileTools.h"

#include <cstdlib>
#include <sstream>

namespace {

constexpr uint32_t kHelperListRead = 0;

std::string PercentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The helper's escapes ("%" and two hex digits) undone; a broken escape
// stays as it stands.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

CSambaNetworkBrowser::CSambaNetworkBrowser(std::wstring helper) : m_helper(std::move(helper)) {}

NetResourceRecord CSambaNetworkBrowser::ProviderRecord() {
    NetResourceRecord record;
    record.scope = NetResourceRecord::kScopeGlobalNet;
    record.type = NetResourceRecord::kTypeAny;
    record.displayType = NetResourceRecord::kDisplayNetwork;
    record.usage = NetResourceRecord::kUsageContainer;
    record.comment = kProviderName;
    record.provider = kProviderName;
    return record;
}

std::string CSambaNetworkBrowser::BrowseUrl(const NetResourceRecord& parent) {
    if (parent.displayType == NetResourceRecord::kDisplayNetwork) return "smb://";
    if (parent.displayType == NetResourceRecord::kDisplayDomain && !parent.remoteName.empty())
        return "smb://" + PercentEncode(WideToUtf8(parent.remoteName));
    return std::string();
}

bool CSambaNetworkBrowser::MapEntry(uint32_t parentDisplayType, unsigned smbcType, const std::string& name,
                                    const std::string& comment, NetResourceRecord& record) {
    if (name.empty()) return false;
    record = NetResourceRecord();
    record.scope = NetResourceRecord::kScopeGlobalNet;
    record.type = NetResourceRecord::kTypeAny;
    record.usage = NetResourceRecord::kUsageContainer;
    record.comment = Utf8ToWide(comment);
    record.provider = kProviderName;
    if (parentDisplayType == NetResourceRecord::kDisplayNetwork && smbcType == kSmbcWorkgroup) {
        record.displayType = NetResourceRecord::kDisplayDomain;
        record.remoteName = Utf8ToWide(name);
        return true;
    }
    if (parentDisplayType == NetResourceRecord::kDisplayDomain && smbcType == kSmbcServer) {
        record.displayType = NetResourceRecord::kDisplayServer;
        record.remoteName = L"\\\\" + Utf8ToWide(name);
        return true;
    }
    return false;
}

std::vector<NetResourceRecord> CSambaNetworkBrowser::ParseHelperOutput(uint32_t parentDisplayType,
                                                                       const std::string& output) {
    std::vector<NetResourceRecord> records;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos || first == 0) continue;
        const std::string kind = line.substr(0, first);
        if (kind.find_first_not_of("0123456789") != std::string::npos || kind.size() > 9) continue;
        NetResourceRecord record;
        if (MapEntry(parentDisplayType, static_cast<unsigned>(std::strtoul(kind.c_str(), nullptr, 10)),
                     Unescape(line.substr(first + 1, second - first - 1)), Unescape(line.substr(second + 1)), record))
            records.push_back(std::move(record));
    }
    return records;
}

bool CSambaNetworkBrowser::EnumerateChildren(const NetResourceRecord* parent,
                                             std::vector<NetResourceRecord>& children) {
    if (!parent) {
        children.push_back(ProviderRecord());
        return true;
    }
    const std::string url = BrowseUrl(*parent);
    if (url.empty()) return false;
    const std::wstring helper = m_helper.empty() ? CPathString(GetModuleDirectory()).getExtend(L"smbbrowse") : m_helper;
    uint32_t exitCode = 0;
    std::wstring output;
    std::wstring errors;
    try {
        if (!RunProcessWithPipes(helper, QuoteArgument(Utf8ToWide(url)), std::wstring(), kBrowseTimeoutMs, exitCode,
                                 output, errors)) {
            KVLOG(KvLogWarning, L"The browse list at " << Utf8ToWide(url) << L" was not read within "
                                                       << kBrowseTimeoutMs / 1000 << L" s.");
            return false;
        }
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The network cannot be browsed: " << e.text());
        return false;
    }
    if (exitCode != kHelperListRead) {
        KVLOG(KvLogDebug, L"No browse list at " << Utf8ToWide(url) << L": " << get_trim(errors.substr(0, 1024)));
        return false;
    }
    std::vector<NetResourceRecord> found = ParseHelperOutput(parent->displayType, WideToUtf8(output));
    children.insert(children.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

INetworkBrowser::Lookup CSambaNetworkBrowser::GetResourceInformation(const std::wstring& remoteName,
                                                                     NetResourceRecord& resource, std::wstring& error) {
    // A workgroup is known when the browse list names it.
    const NetResourceRecord provider = ProviderRecord();
    std::vector<NetResourceRecord> workgroups;
    if (!EnumerateChildren(&provider, workgroups)) {
        error = L"no browse master answered";
        return Lookup::Failed;
    }
    for (const NetResourceRecord& workgroup : workgroups) {
        if (EqualsNoCase(workgroup.remoteName, remoteName)) {
            resource = workgroup;
            return Lookup::Found;
        }
    }
    return Lookup::NotFound;
}
