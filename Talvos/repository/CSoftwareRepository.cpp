#include "repository/CSoftwareRepository.h"

#include "repository/RepositoryErrors.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "nodes/AsyncReplies.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvServerConfiguration.h"
#include "service/CReadWriteLockGuard.h"

#include <cerrno>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include <memory>
#include <stdexcept>

namespace {

// Values read from the index are cut to the length the index has always
// been read with.
constexpr size_t kMaxIndexValue = 519;
// A key that is missing, or holds exactly this text, counts as absent.
constexpr std::wstring_view kAbsent = L"Default";
constexpr uint32_t kFirstPlainFileSetId = 65535;
constexpr uint32_t kAgentProductId = 3;
// "The request could not be carried out."
constexpr uint32_t kNotStorable = 33;

// The decimal text of a number (std::to_wstring goes through swprintf,
// which costs more than the rest of reading an index entry).
std::wstring Decimal(uint32_t value) {
    wchar_t digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value);
    std::wstring text;
    text.reserve(static_cast<size_t>(n));
    while (n) text += digits[--n];
    return text;
}

// Decimal digits within 32 bits, nothing else.
bool ParseIndexNumber(const std::wstring& text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        number = number * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (number > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// A value as an index line carries it so that it reads back exactly (the
// reader drops blanks around a value and one pair of quotes around it).
bool EncodeIndexValue(const std::wstring& value, std::wstring& out) {
    for (wchar_t c : value)
        if (c == L'\r' || c == L'\n' || c == 0) return false;
    const bool blankAtEnd = !value.empty() && (value.front() == L' ' || value.front() == L'\t' ||
                                               value.back() == L' ' || value.back() == L'\t');
    const bool quoted =
        value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front();
    out = (blankAtEnd || quoted) ? L"\"" + value + L"\"" : value;
    return true;
}

// The text of a UTF-16LE file after its mark, decoded in one pass (as
// Utf16LEToWide: pairs of surrogates joined, a lone one replaced, an odd last
// byte dropped).
std::wstring DecodeUtf16LE(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t units = bytes.size() / 2;
    std::wstring out;
    out.resize(units);
    wchar_t* o = out.data();
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = p[2 * i] | (uint32_t(p[2 * i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDFFF) {
            const uint32_t next = i + 1 < units ? (p[2 * i + 2] | (uint32_t(p[2 * i + 3]) << 8)) : 0;
            if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        *o++ = static_cast<wchar_t>(c);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

// "TRUE" in any case.
bool IsTrueText(std::wstring_view text) {
    if (text.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if ((text[i] & ~0x20) != L"TRUE"[i]) return false;
    return true;
}

// The index read once into memory, with the private-profile reading rules:
// names compare without regard to case and the first occurrence wins;
// blanks and tabs around names and values go, and one pair of matching
// quotes around a value.
class IndexText {
public:
    // Keeps the text; names are lowered in place and looked up as views.
    explicit IndexText(std::wstring text) : m_text(std::move(text)) {
        Keys* section = nullptr;
        std::wstring_view rest(m_text);
        while (!rest.empty()) {
            const size_t end = rest.find(L'\n');
            std::wstring_view line = Trim(rest.substr(0, end));
            rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
            if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
            if (line[0] == L'[') {
                const size_t close = line.find(L']');
                if (close == std::wstring_view::npos) continue;
                auto [it, added] = m_index.emplace(LowerInPlace(Trim(line.substr(1, close - 1))), m_sections.size());
                if (added) m_sections.emplace_back().reserve(kKeysPerSection);
                section = &m_sections[it->second];
                continue;
            }
            const size_t equals = line.find(L'=');
            if (!section || equals == std::wstring_view::npos) continue;
            std::wstring_view value = Trim(line.substr(equals + 1));
            if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            // A repeated key is kept too: Find takes the first.
            section->emplace_back(LowerInPlace(Trim(line.substr(0, equals))), value);
        }
    }

    using Keys = std::vector<std::pair<std::wstring_view, std::wstring_view>>;

    // The keys of a section (its name in lower case), or null.
    const Keys* Section(const std::wstring& section) const {
        auto s = m_index.find(section);
        return s == m_index.end() ? nullptr : &m_sections[s->second];
    }

    // The value of a key (in any case) of a section, or null.
    static const std::wstring_view* Find(const Keys* section, std::wstring_view key) {
        if (!section) return nullptr;
        for (const auto& [name, value] : *section)
            if (EqualsLowered(name, key)) return &value;
        return nullptr;
    }

    static std::wstring Lower(std::wstring_view text) {
        std::wstring out(text);
        for (wchar_t& c : out) c = LowerChar(c);
        return out;
    }

private:
    // The keys of an entry with a few files, room made once per section.
    static constexpr size_t kKeysPerSection = 24;

    static wchar_t LowerChar(wchar_t c) {
        return c < 0x80 ? static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c + 32 : c) : ToLowerChar(c);
    }
    static bool EqualsLowered(std::wstring_view lowered, std::wstring_view other) {
        if (lowered.size() != other.size()) return false;
        for (size_t i = 0; i < lowered.size(); ++i)
            if (lowered[i] != LowerChar(other[i])) return false;
        return true;
    }
    // Lowers the characters of a view into the kept text.
    std::wstring_view LowerInPlace(std::wstring_view part) {
        wchar_t* first = m_text.data() + (part.data() - m_text.data());
        for (size_t i = 0; i < part.size(); ++i) first[i] = LowerChar(first[i]);
        return part;
    }
    static std::wstring_view Trim(std::wstring_view text) {
        while (!text.empty() && (text.front() == L' ' || text.front() == L'\t' || text.front() == L'\r'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r'))
            text.remove_suffix(1);
        return text;
    }

    std::wstring m_text;
    std::unordered_map<std::wstring_view, size_t> m_index;
    std::vector<Keys> m_sections;
};

}  // namespace

CSoftwareRepository::CSoftwareRepository(CKvServerConfiguration& configuration) : m_configuration(configuration) {}

CSoftwareRepository::~CSoftwareRepository() { m_guiPlugins.DeleteAll(); }

uint64_t CSoftwareRepository::ExtractionLimitFromSetting(const std::wstring& mebibytes) {
    constexpr uint64_t kMaxMebibytes = uint64_t(1) << 20;
    const std::wstring text = get_trim(mebibytes);
    if (text.empty()) return kDefaultExtractionLimit;
    uint64_t n = 0;
    bool valid = text.size() <= 8;
    for (const wchar_t c : text) {
        if (!valid) break;
        if (c < L'0' || c > L'9')
            valid = false;
        else
            n = n * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (!valid || n == 0 || n > kMaxMebibytes) {
        KVLOG(KvLogWarning, L"The package extraction limit \"" << text << L"\" is not a number of MiB from 1 to "
                                                               << kMaxMebibytes << L"; "
                                                               << (kDefaultExtractionLimit >> 20) << L" MiB apply.");
        return kDefaultExtractionLimit;
    }
    return n << 20;
}

void CSoftwareRepository::SetUpdateNotificationSink(std::function<void(const std::wstring&)> sink) {
    m_updateSink = std::move(sink);
}

void CSoftwareRepository::ReportLog(int level, uint32_t id, const std::wstring& p1) {
    if (CKvLocalizedLogFile* log = m_configuration.GetLogFile()) log->Report(level, id, p1);
}

void CSoftwareRepository::ReportLog(int level, uint32_t id, const std::wstring& p1, const std::wstring& p2) {
    if (CKvLocalizedLogFile* log = m_configuration.GetLogFile()) log->Report(level, id, p1, p2);
}

const CSoftwarePackageInfo* CSoftwareRepository::Find(uint32_t id) const {
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

// ---- folders ----

std::wstring CSoftwareRepository::GetRepositoryFolder() const { return m_configuration.GetSoftwareDirectory(); }

std::wstring CSoftwareRepository::GetIndexPath() const {
    return GetRepositoryFolder() + L"/" + m_configuration.GetSoftwareIniName();
}

std::wstring CSoftwareRepository::GetPackageFilePath(uint32_t id, const std::wstring& fileName) const {
    const std::wstring folder = GetRepositoryFolder() + L"/" + Decimal(id);
    return fileName.empty() ? folder : folder + L"/" + fileName;
}

std::wstring CSoftwareRepository::GetPackageFilePath(const CSoftwarePackageInfo& entry,
                                                     const std::wstring& fileName) const {
    return GetPackageFilePath(entry.GetId(), fileName);
}

// ---- readers ----

CSoftwarePackageInfo CSoftwareRepository::GetSoftware(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    const CSoftwarePackageInfo* entry = Find(id);
    if (!entry) ThrowRepositoryError(6004, CKvMessageParam(id, 10));
    return *entry;
}

bool CSoftwareRepository::HasSoftware(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return Find(id) != nullptr;
}

std::wstring CSoftwareRepository::GetSoftwareName(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    const CSoftwarePackageInfo* entry = Find(id);
    return entry ? entry->GetName() : Decimal(id);
}

bool CSoftwareRepository::IsOsSupported(uint32_t id, uint32_t osCode) {
    if (osCode == 0) return true;
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    const CSoftwarePackageInfo* entry = Find(id);
    return entry && entry->CheckOs(osCode);
}

std::vector<uint32_t> CSoftwareRepository::GetSoftwareIds() {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    std::vector<uint32_t> ids;
    for (const auto& [id, entry] : m_entries)
        if (entry.GetWithInstaller()) ids.push_back(id);
    return ids;
}

void CSoftwareRepository::AddOsMatchingSoftwareIds(std::vector<uint32_t>& ids, uint32_t osCode) {
    for (uint32_t id : GetSoftwareIds()) {
        bool present = false;
        for (uint32_t have : ids) present = present || have == id;
        if (!present && IsOsSupported(id, osCode)) ids.push_back(id);
    }
}

bool CSoftwareRepository::IsTempSoftware(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    const CSoftwarePackageInfo* entry = Find(id);
    return entry && !entry->GetWithInstaller();
}

bool CSoftwareRepository::GetWithInstaller(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    const CSoftwarePackageInfo* entry = Find(id);
    return entry && entry->GetWithInstaller();
}

void CSoftwareRepository::GetModifiableSoftware(uint32_t osCode, std::vector<uint32_t>& ids) {
    AddOsMatchingSoftwareIds(ids, osCode);
}

bool CSoftwareRepository::ListSoftware(CConfigTree& tree) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    for (const auto& [id, entry] : m_entries)
        if (entry.GetWithInstaller()) entry.AppendToTree(tree);
    return true;
}

std::map<uint32_t, CSoftwarePackageInfo> CSoftwareRepository::GetAllSoftwareRecords() {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return m_entries;
}

bool CSoftwareRepository::CheckSoftwareFile(uint32_t id, int32_t kind, const std::wstring& digest, std::wstring& path) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    const CSoftwarePackageInfo* entry = Find(id);
    auto noPlugin = [&]() -> void {
        if (!entry) ThrowRepositoryError(7463, CKvMessageParam(id, 10));
        ThrowRepositoryError(7463, entry->GetName());
    };
    switch (kind) {
    case 0: {
        std::wstring pluginPath;
        if (!m_guiPlugins.QueryPluginPath(id, pluginPath)) noPlugin();
        const std::wstring current = m_guiPlugins.GetPluginDigest(id);
        if (current.empty()) ThrowRepositoryError(7464, pluginPath);
        path = pluginPath;
        return current == digest;
    }
    case 1: {
        if (!entry) ThrowRepositoryError(7564, CKvMessageParam(id, 10));
        if (entry->GetIcon().empty()) ThrowRepositoryError(7565, entry->GetName());
        const std::wstring iconPath = GetPackageFilePath(*entry, entry->GetIcon());
        std::wstring current;
        try {
            current = GuiPluginFileDigest(iconPath);
        } catch (const Exception&) {
        }
        if (current.empty()) ThrowRepositoryError(7464, iconPath);
        path = iconPath;
        return current == digest;
    }
    case 2: {
        if (!m_guiPlugins.HasPlugin(id)) noPlugin();
        if (!entry) return false;
        const std::wstring archive = GetPackageFilePath(*entry, L"GuiPluginDepends.zip");
        if (!FileExists(archive)) return true;
        const std::wstring current = GuiPluginFileDigest(archive);
        if (current.empty()) ThrowRepositoryError(7464, archive);
        path = archive;
        return current == digest;
    }
    default:
        if (!entry) ThrowRepositoryError(7564, CKvMessageParam(id, 10));
        return false;
    }
}

bool CSoftwareRepository::IsBusy() {
    try {
        CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, 1000);
        return false;
    } catch (const std::runtime_error&) {
        return true;
    }
}

// ---- changes ----

void CSoftwareRepository::CheckStorable(const CSoftwarePackageInfo& entry, uint32_t refusal) const {
    // A value of exactly "Default" reads back as absent and would damage the
    // section; a file name with a folder part would lead out of the folder.
    for (const std::wstring* value : {&entry.GetName(), &entry.GetTemplateFile()})
        if (*value == kAbsent) {
            KVLOG(KvLogError, L"The value \"Default\" cannot be stored in the software index");
            ThrowRepositoryError(refusal);
        }
    const std::wstring unsafe = entry.FindUnsafeFileName();
    if (!unsafe.empty()) {
        KVLOG(KvLogError, L"The file name " << unsafe << L" of a software package is not a plain name");
        ThrowRepositoryError(refusal);
    }
    std::wstring encoded;
    for (const std::wstring* value : {&entry.GetName(), &entry.GetVersion(), &entry.GetOsVersionText()})
        if (!EncodeIndexValue(*value, encoded)) {
            KVLOG(KvLogError, L"A value of a software package holds a line break");
            ThrowRepositoryError(refusal);
        }
}

bool CSoftwareRepository::AddSoftware(CSoftwarePackageInfo& entry, uint32_t& id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    KVLOG(KvLogDebug, L"Entering AddSoftware " << entry.GetName());
    CheckStorable(entry, kNotStorable);
    if (entry.GetWithInstaller()) {
        const std::wstring lowerName = getLower(entry.GetName());
        for (const auto& [otherId, other] : m_entries)
            if (getLower(other.GetName()) == lowerName) ThrowRepositoryErrorWithCode(30024, 13, entry.GetName());
        if (Find(entry.GetId())) ThrowRepositoryErrorWithCode(30022, 14, entry.GetName());
    } else {
        uint32_t candidate = kFirstPlainFileSetId;
        while (Find(candidate)) {
            if (candidate == 0xFFFFFFFEu) ThrowRepositoryError(14, entry.GetName());
            ++candidate;
        }
        entry.SetId(candidate);
    }
    id = entry.GetId();
    entry.SetStatic(false);
    m_entries[id] = entry;
    const std::wstring folder = GetPackageFilePath(id, std::wstring());
    if (!DirExists(folder)) CreateDir(folder);
    SaveIni();
    return true;
}

bool CSoftwareRepository::AddFileToSoftware(uint32_t id, const std::wstring& fileName) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    auto it = m_entries.find(id);
    if (it == m_entries.end()) return false;
    it->second.GetFiles().push_back(fileName);
    return true;
}

bool CSoftwareRepository::ChangeSoftwarePackage(const CSoftwarePackageInfo& entry) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    auto it = m_entries.find(entry.GetId());
    if (it == m_entries.end()) return true;
    it->second.SetMaxCount(entry.GetMaxCount());
    it->second.SetVersion(entry.GetVersion());
    PostSoftwareChangeNotification(entry.GetId(), 2);
    return true;
}

bool CSoftwareRepository::RemoveSoftware(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    if (!Find(id)) return false;
    m_guiPlugins.RemovePlugin(id);
    UnloadReportLibrary(id);
    m_entries.erase(id);
    const std::wstring folder = GetPackageFilePath(id, std::wstring());
    if (DirExists(folder)) RemoveDir(folder, true, true);
    SaveIni();
    PostSoftwareChangeNotification(id, 1);
    return true;
}

// ---- the index ----

bool CSoftwareRepository::SaveIni() {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    if (m_loadFailed) return false;
    CReadWriteLockGuard nested(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    const std::wstring path = GetIndexPath();

    // The whole index is built in memory and replaces the old one in one
    // step: a failed or interrupted save leaves the previous index intact.
    std::wstring text;
    bool storable = true;
    auto key = [&](const wchar_t* name, const std::wstring& value) {
        std::wstring encoded;
        if (!EncodeIndexValue(value, encoded)) {
            storable = false;
            return;
        }
        text += name;
        text += L'=';
        text += encoded;
        text += L"\r\n";
    };
    auto flag = [](bool value) { return std::wstring(value ? L"True" : L"False"); };
    int n = 0;
    for (const auto& [id, entry] : m_entries) {
        text += L"[Software" + Decimal(n++) + L"]\r\n";
        key(L"Name", entry.GetName());
        key(L"ID", Decimal(id));
        key(L"MaxCount", Decimal(entry.GetMaxCount()));
        key(L"WithInstaller", flag(entry.GetWithInstaller()));
        key(L"TemplateFile", entry.GetTemplateFile());
        key(L"Installer", entry.GetInstaller());
        key(L"Plugin", entry.GetPlugin());
        key(L"ReportLib", entry.GetReportLib());
        key(L"GuiPlugin", entry.GetGuiPlugin());
        key(L"Static", flag(entry.GetStatic()));
        key(L"OsVersion", entry.GetOsVersionText());
        key(L"Version", entry.GetVersion());
        key(L"Icon", entry.GetIcon());
        int f = 0;
        for (const std::wstring& file : entry.GetFiles()) key((L"File" + Decimal(f++)).c_str(), file);
    }
    int error = 0;
    if (!storable) {
        error = EINVAL;
    } else {
        try {
            WriteFileAtomic(path, EncodeText(text, TextEncoding::Utf16LE));
        } catch (const Exception& e) {
            error = e.code() > 0 ? e.code() : EIO;
        }
    }
    if (error) {
        ReportLog(KvLogError, 6001, path, Decimal(error));
        return false;
    }
    return true;
}

void CSoftwareRepository::RegisterGuiPlugin(const CSoftwarePackageInfo& entry) {
    m_guiPlugins.AddPlugin(entry.GetId(), GetPackageFilePath(entry, entry.GetGuiPlugin()));
}

bool CSoftwareRepository::LoadIni() {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    const std::wstring path = GetIndexPath();
    std::unique_ptr<IndexText> index;
    try {
        if (!FileExists(path)) return true;  // no index yet
        std::string bytes = ReadFileBytes(path);
        if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
            // Another encoding: stored as UTF-16LE first.
            verifyConvertUnicode(path);
            bytes = ReadFileBytes(path);
        }
        index = std::make_unique<IndexText>(DecodeUtf16LE(std::string_view(bytes).substr(2)));
    } catch (const Exception& e) {
        m_loadFailed = true;
        KVLOG(KvLogError, L"The software index " << path << L" cannot be read: " << e.text());
        throw;
    }

    for (uint32_t n = 0;; ++n) {
        const std::wstring section = L"Software" + Decimal(n);
        const IndexText::Keys* keys = index->Section(IndexText::Lower(section));
        auto read = [&](std::wstring_view key, bool& present) {
            const std::wstring_view* found = IndexText::Find(keys, key);
            present = found && *found != kAbsent;
            if (!present) return std::wstring();
            return std::wstring(found->substr(0, kMaxIndexValue));
        };
        auto damaged = [&](const wchar_t* key) {
            m_loadFailed = true;
            ThrowRepositoryError(6000, section, key);
        };
        auto required = [&](const wchar_t* key) {
            bool present = false;
            std::wstring value = read(key, present);
            if (!present) damaged(key);
            return value;
        };
        auto optional = [&](const wchar_t* key) {
            bool present = false;
            return read(key, present);
        };

        bool hasId = false;
        const std::wstring idText = read(L"ID", hasId);
        if (!hasId) return true;
        CSoftwarePackageInfo entry;
        uint32_t number = 0;
        if (!ParseIndexNumber(idText, number)) damaged(L"ID");
        entry.SetId(number);
        entry.SetName(required(L"Name"));
        if (!ParseIndexNumber(required(L"MaxCount"), number)) damaged(L"MaxCount");
        entry.SetMaxCount(number);
        entry.SetWithInstaller(IsTrueText(required(L"WithInstaller")));
        entry.SetTemplateFile(required(L"TemplateFile"));
        entry.SetInstaller(optional(L"Installer"));
        entry.SetPlugin(optional(L"Plugin"));
        entry.SetReportLib(optional(L"ReportLib"));
        bool hasGuiPlugin = false;
        std::wstring guiPlugin = read(L"GuiPlugin", hasGuiPlugin);
        if (hasGuiPlugin && guiPlugin.empty() && entry.GetId() == kAgentProductId) guiPlugin = L"AgentSetupPlug.dll";
        entry.SetGuiPlugin(guiPlugin);
        bool hasOs = false;
        const std::wstring os = read(L"OsVersion", hasOs);
        try {
            if (hasOs) entry.SetOsVersion(os);
        } catch (const CKvLocalizedException&) {
            m_loadFailed = true;
            throw;
        }
        entry.SetVersion(optional(L"Version"));
        entry.SetIcon(optional(L"Icon"));
        entry.SetStatic(IsTrueText(required(L"Static")));
        std::wstring fileKey = L"File";
        for (uint32_t f = 0;; ++f) {
            fileKey.resize(4);
            fileKey += Decimal(f);
            bool present = false;
            std::wstring file = read(fileKey, present);
            if (!present) break;
            entry.GetFiles().push_back(std::move(file));
        }
        const std::wstring unsafe = entry.FindUnsafeFileName();
        if (!unsafe.empty()) {
            KVLOG(KvLogError, L"The software index names the file " << unsafe << L", which is not a plain name");
            damaged(L"File");
        }
        if (Find(entry.GetId())) continue;  // the first section of an id wins
        if (entry.GetWithInstaller() && !entry.GetGuiPlugin().empty()) {
            // A plug-in that no longer loads keeps its entry, without plug-in.
            try {
                RegisterGuiPlugin(entry);
            } catch (const Exception& e) {
                if (CKvLocalizedLogFile* log = m_configuration.GetLogFile()) log->OnLevelMessage(KvLogError, e.text());
                KVLOG(KvLogError, L"The GUI plug-in of " << entry.GetName() << L" is not loaded: " << e.text());
            }
        }
        const uint32_t id = entry.GetId();
        m_entries.emplace(id, std::move(entry));
    }
}

// ---- GUI plug-ins ----

bool CSoftwareRepository::GetSetupDefaults(uint32_t id, CPluginConfigData& defaults, bool& hasSetup) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return m_guiPlugins.GetSetupDefaults(id, defaults, hasSetup);
}

bool CSoftwareRepository::GetConfigDefaults(uint32_t id, CPluginConfigData& defaults) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return m_guiPlugins.GetConfigDefaults(id, defaults);
}

bool CSoftwareRepository::GetCommands(uint32_t id, GuiPluginCommandList& commands) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return m_guiPlugins.GetCommands(id, commands);
}

std::wstring CSoftwareRepository::GetGuiPluginDigest(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return m_guiPlugins.GetPluginDigest(id);
}

bool CSoftwareRepository::HasGuiPlugin(uint32_t id) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return m_guiPlugins.HasPlugin(id);
}

bool CSoftwareRepository::QueryGuiPluginPath(uint32_t id, std::wstring& path) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_SHARED, KV_INFINITE);
    return m_guiPlugins.QueryPluginPath(id, path);
}
