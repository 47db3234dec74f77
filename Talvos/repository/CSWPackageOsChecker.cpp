#include "repository/CSWPackageOsChecker.h"

#include "corlibw/StringUtils.h"

#include <map>
#include <set>
#include <vector>

namespace {

// The hierarchy as parent -> children and the codes of computers, built once
// and never changed, so checkers on any thread read it without a lock.
struct OsTable {
    std::map<std::wstring, std::vector<std::wstring>> parents;  // identifier -> its parents
    std::map<uint32_t, std::vector<std::wstring>> codes;        // code -> identifiers in order

    OsTable() {
        const std::pair<const wchar_t*, std::vector<const wchar_t*>> hierarchy[] = {
            {L"ALL", {L"ALLWINDOWS", L"ALLMOBILE", L"ALLUNIX", L"ALLMAC"}},
            {L"ALLWINDOWS", {L"WIN16", L"WIN32"}},
            {L"WIN16", {L"WIN95", L"WIN95OSR2", L"WIN98", L"WIN98SE", L"WINME"}},
            {L"WIN32",
             {L"WINNTFAM", L"WIN2KFAM", L"WINXPFAM", L"WIN2K3FAM", L"WINVISTAFAM", L"WINLONGHORNFAM", L"WIN2K8FAM",
              L"WIN2K12FAM", L"WIN8FAM", L"WIN32FAMWKS", L"WIN32FAMSRV"}},
            {L"WIN32FAMWKS", {L"WINNTFAMWKS", L"WIN2KFAMWKS", L"WINXPFAMWKS", L"WINVISTAFAMWKS"}},
            {L"WIN32FAMSRV", {L"WINNTFAMSRV", L"WIN2KFAMSRV", L"WIN2K3FAMSRV", L"WINLONGHORNFAMSRV"}},
            {L"WINNTFAM", {L"WINNTFAMWKS", L"WINNTFAMSRV"}},
            {L"WINNTFAMWKS", {L"WINNT4", L"WINNT4WKS"}},
            {L"WINNTFAMSRV", {L"WINNT4SRV", L"WINNT4ENTSRV"}},
            {L"WIN2KFAM", {L"WIN2KFAMWKS", L"WIN2KFAMSRV"}},
            {L"WIN2KFAMWKS", {L"WIN2KWKS"}},
            {L"WIN2KFAMSRV", {L"WIN2KSRV", L"WIN2KADVSRV", L"WIN2KDATACSRV"}},
            {L"WINXPFAM", {L"WINXPFAMWKS"}},
            {L"WINXPFAMWKS", {L"WINXPHOME", L"WINXPPROF", L"WINXPPROF64"}},
            {L"WIN2K3FAM", {L"WIN2K3FAMSRV"}},
            {L"WIN2K3FAMSRV",
             {L"WIN2K3SRV", L"WIN2K3ENTSRV", L"WIN2K3DATACSRV", L"WIN2K3WEBSRV", L"WIN2K3SRV64", L"WIN2K3SRVR2",
              L"WIN2K3SRVR264"}},
            {L"WINVISTAFAM", {L"WINVISTAFAMWKS"}},
            {L"WINVISTAFAMWKS", {L"WINVISTA", L"WINVISTA64", L"WIN7", L"WIN764"}},
            {L"WINLONGHORNFAM", {L"WINLONGHORNFAMSRV"}},
            {L"WINLONGHORNFAMSRV", {L"WINLONGHORN", L"WINLONGHORN64"}},
            {L"WIN2K8FAM", {L"WIN2K8FAMSRV"}},
            {L"WIN2K8FAMSRV", {L"WIN2K8SRV", L"WIN2K8SRVR2", L"WIN2K8SRV64", L"WIN2K8SRV64R2"}},
            {L"WIN2K12FAM", {L"WIN2K12FAMSRV"}},
            {L"WIN2K12FAMSRV", {L"WIN2K12SRV64"}},
            {L"WIN8FAM", {L"WIN8FAMWKS"}},
            {L"WIN8FAMWKS", {L"WIN8", L"WIN864"}},
            {L"ALLMOBILE", {L"ALLCE"}},
            {L"ALLCE", {L"WINCEOTHER", L"WINCEPOCKETPCFAM", L"WINCEMOBILEFAM"}},
            {L"WINCEPOCKETPCFAM", {L"WINCEPOCKETPC2002", L"WINCEPOCKETPC2003", L"WINCEPOCKETPC2003SE"}},
            {L"WINCEMOBILEFAM", {L"WINCEMOBILE5", L"WINCEMOBILE6"}},
            {L"ALLUNIX",
             {L"LINUX_GLIBC22_I386", L"LINUX_GLIBC22_S390", L"FREEBSD_I386", L"OPENBSD_I386", L"SOLARIS_SPARC"}},
            {L"ALLMAC", {L"MAC", L"MAC_SERVER", L"MAC_WORKSTATION"}},
            {L"MAC_SERVER", {L"MAC_SRV_10_6", L"MAC_SRV_10_7", L"MAC_SRV_10_8"}},
            {L"MAC_WORKSTATION", {L"MAC_10_6"}},
        };
        parents[L"ALL"];
        for (const auto& [parent, children] : hierarchy)
            for (const wchar_t* child : children) parents[child].push_back(parent);

        const std::pair<uint32_t, std::vector<const wchar_t*>> codeTable[] = {
            {0x00000000, {L"ALL"}},
            {0x02000000, {L"WIN95"}},
            {0x02000001, {L"WIN95OSR2"}},
            {0x02010000, {L"WIN98"}},
            {0x02010001, {L"WIN98SE"}},
            {0x02020000, {L"WINME"}},
            {0x03000000, {L"WINNT4"}},
            {0x03000100, {L"WINNT4WKS"}},
            {0x03000200, {L"WINNT4SRV"}},
            {0x03000201, {L"WINNT4ENTSRV"}},
            {0x03010100, {L"WIN2KWKS"}},
            {0x03010200, {L"WIN2KSRV"}},
            {0x03010201, {L"WIN2KADVSRV"}},
            {0x03010202, {L"WIN2KDATACSRV"}},
            {0x03020101, {L"WINXPHOME"}},
            {0x03020102, {L"WINXPPROF"}},
            {0x03021102, {L"WINXPPROF64"}},
            {0x03030200, {L"WIN2K3SRV"}},
            {0x03030201, {L"WIN2K3ENTSRV", L"WIN2K3SRVR2"}},
            {0x03030202, {L"WIN2K3DATACSRV"}},
            {0x03030203, {L"WIN2K3WEBSRV"}},
            {0x03031200, {L"WIN2K3SRV64"}},
            {0x03031201, {L"WIN2K3SRVR264"}},
            {0x03040100, {L"WINVISTA"}},
            {0x03041100, {L"WINVISTA64"}},
            {0x03050200, {L"WINLONGHORN", L"WIN2K8SRV"}},
            {0x03051200, {L"WINLONGHORN64", L"WIN2K8SRV64"}},
            {0x03050201, {L"WIN2K8SRVR2"}},
            {0x03051201, {L"WIN2K8SRV64R2"}},
            {0x03060100, {L"WIN7"}},
            {0x03061100, {L"WIN764"}},
            {0x03071200, {L"WIN2K12SRV64"}},
            {0x03080100, {L"WIN8"}},
            {0x03081100, {L"WIN864"}},
            {0x40000000, {L"WINCEOTHER"}},
            {0x40100000, {L"WINCEPOCKETPC2002"}},
            {0x40200000, {L"WINCEPOCKETPC2003"}},
            {0x40200001, {L"WINCEPOCKETPC2003SE"}},
            {0x40300000, {L"WINCEMOBILE5"}},
            {0x40400000, {L"WINCEMOBILE6"}},
            {0x20000000, {L"MAC"}},
            {0x20000001, {L"MAC_10_6"}},
            {0x20000002, {L"MAC_10_7"}},
            {0x20000004, {L"MAC_10_8"}},
            {0x20000201, {L"MAC_SRV_10_6"}},
            {0x20000202, {L"MAC_SRV_10_7"}},
            {0x20000204, {L"MAC_SRV_10_8"}},
            {0x80000000, {L"ALLUNIX"}},
            {0x80000001, {L"LINUX_GLIBC22_I386"}},
            {0x80000002, {L"LINUX_GLIBC22_S390"}},
            {0x80000003, {L"FREEBSD_I386"}},
            {0x80000004, {L"OPENBSD_I386"}},
            {0x80000005, {L"SOLARIS_SPARC"}},
        };
        for (const auto& [code, ids] : codeTable)
            for (const wchar_t* id : ids) codes[code].push_back(id);
    }

    bool Matches(const std::wstring& identifier, const std::set<std::wstring>& list) const {
        if (list.count(identifier)) return true;
        auto it = parents.find(identifier);
        if (it == parents.end()) return false;
        for (const std::wstring& parent : it->second)
            if (Matches(parent, list)) return true;
        return false;
    }
};

const OsTable& Table() {
    static const OsTable table;
    return table;
}

}  // namespace

CSWPackageOsChecker::CSWPackageOsChecker() : m_list(L"ALL") {}

CSWPackageOsChecker::~CSWPackageOsChecker() = default;

bool CSWPackageOsChecker::IsKnownIdentifier(const std::wstring& upperIdentifier) {
    return Table().parents.count(upperIdentifier) != 0;
}

bool CSWPackageOsChecker::IsKnownOsName(const std::wstring& name) { return IsKnownIdentifier(getUpper(name)); }

std::wstring CSWPackageOsChecker::GetOsNameByCode(uint32_t osCode, size_t n) {
    const OsTable& table = Table();
    auto code = table.codes.find(osCode);
    if (code == table.codes.end() || n >= code->second.size()) return std::wstring();
    return code->second[n];
}

std::set<std::wstring> CSWPackageOsChecker::SplitOsList(const std::wstring& text) {
    std::set<std::wstring> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(L',', start);
        pieces.insert(getUpper(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start)));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return pieces;
}

bool CSWPackageOsChecker::AreAllOsNamesKnown(const std::wstring& text) {
    // The pieces as SplitOsList cuts them, checked one by one in one buffer
    // (an index of many packages checks every entry's list at start).
    const OsTable& table = Table();
    std::wstring piece;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(L',', start);
        piece.assign(text, start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!table.parents.count(upper(piece))) return false;
        if (comma == std::wstring::npos) return true;
        start = comma + 1;
    }
}

bool CSWPackageOsChecker::SetOsList(const std::wstring& text) {
    if (text.empty()) return true;
    if (!AreAllOsNamesKnown(text)) return false;
    m_list = text;
    return true;
}

bool CSWPackageOsChecker::MatchesOs(uint32_t osCode) const {
    const OsTable& table = Table();
    auto code = table.codes.find(osCode);
    if (code == table.codes.end()) return false;
    const std::set<std::wstring> list = SplitOsList(m_list);
    for (const std::wstring& identifier : code->second)
        if (table.Matches(identifier, list)) return true;
    return false;
}
