#include "nodes/CStorage.h"

#include "nodes/CNodeContainer.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"
#include "service/Md5Digest.h"
#include "service/ServerGlobals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Moves a damaged file aside under its name with ".damaged-" and the local
// date and time (and "-<n>" when that name is taken), so that no damage
// overwrites an earlier one; the new name.
std::wstring MoveAsideDated(const std::wstring& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::wstring base = file + L".damaged-" + Utf8ToWide(stamp);
    std::wstring target = base;
    for (int n = 1; FileExists(target); ++n) target = base + L"-" + std::to_wstring(n);
    RenameFile(file, target);
    return target;
}

constexpr std::string_view kTrailerStartView = CStorage::kTrailerStart;

struct Line {
    size_t start;  // offset of the first byte
    size_t end;    // offset of the line feed (or the end of the content)
};

std::vector<Line> SplitLines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back({start, end});
        start = end + 1;
    }
    return lines;
}

// A line's bytes as the digest sees them: without its line feed and without
// one carriage return before it (so a file that came from Windows text mode
// checks the same).
std::string_view DigestBytes(const std::string& bytes, const Line& line) {
    std::string_view text(bytes.data() + line.start, line.end - line.start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

bool IsTrailerLine(std::string_view text) { return text.substr(0, kTrailerStartView.size()) == kTrailerStartView; }

std::wstring DigestOf(const std::string& bytes, const std::vector<Line>& lines, size_t count) {
    Md5Context context;
    Md5Init(context);
    for (size_t i = 0; i < count; ++i) {
        std::string_view text = DigestBytes(bytes, lines[i]);
        if (IsTrailerLine(text)) continue;
        Md5Update(context, text.data(), text.size());
    }
    uint8_t digest[MD5_DIGEST_SIZE];
    Md5Final(digest, context);
    return Md5DigestToText(digest);
}

// The index of the trailer line: the first line that begins with the
// trailer text and ends within the last bytes of the file.
std::optional<size_t> FindTrailer(const std::string& bytes, const std::vector<Line>& lines) {
    const size_t windowStart = bytes.size() > CStorage::kTrailerWindow ? bytes.size() - CStorage::kTrailerWindow : 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].end >= windowStart && IsTrailerLine(DigestBytes(bytes, lines[i]))) return i;
    }
    return std::nullopt;
}

bool ReadWhole(const std::wstring& path, std::string& bytes) {
    try {
        bytes = ReadFileBytes(path);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw Exception(L"Cannot open " + Utf8ToWide(path) + L" to flush it", errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw Exception(L"Cannot flush " + Utf8ToWide(path), err);
}

[[noreturn]] void ThrowMessage(uint32_t id) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id);
    throw e;
}

bool Exists(const std::wstring& path) { return FileExists(path); }

}  // namespace

CStorage::CStorage(std::unique_ptr<CStorageBase> storage) : m_storage(std::move(storage)) {}

CStorage::~CStorage() = default;

// ---- Load and save -------------------------------------------------------------

bool CStorage::Load(const std::wstring& path) {
    CNodeContainer& container = m_storage->GetContainer();
    CriticalSectionLock hold(container.GetTreeLock());
    container.Clear();

    if (!Exists(path) && !HasBackups(path)) {
        // A first start: nothing was ever saved, so nothing was lost.
        container.EnsureRootPermissions();
        return true;
    }

    if (CheckDigest(path, false)) {
        try {
            m_storage->Load(path);
            return true;
        } catch (const Exception& e) {
            // A file that passes its check but cannot be read is damaged too.
            KVLOG(KvLogError, L"The node file " << path << L" could not be read: " << e.twhat());
            container.Clear();
        }
    }

    if (Exists(path)) {
        // Kept for inspection: the damaged file is never thrown away.
        const std::wstring damaged = MoveAsideDated(path);
        KVLOG(KvLogError, L"The node file " << path << L" is damaged; it was moved to " << damaged);
    }
    bool restored = RestoreFromBackup(path) && CheckDigest(path, false);
    if (restored) {
        try {
            m_storage->Load(path);
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"The restored node file " << path << L" could not be read: " << e.twhat());
            container.Clear();
            restored = false;
        }
    }
    if (!restored) {
        RemoveFile(path, true);
        // No backup was valid: before the ring reuses their places, the
        // damaged backups are kept aside for repair by hand.
        for (int n = 0; n < kBackupCount; ++n) {
            const std::wstring backup = GetBackupPath(path, n);
            if (!FileExists(backup)) continue;
            try {
                const std::wstring aside = MoveAsideDated(backup);
                KVLOG(KvLogError, L"The damaged backup " << backup << L" was moved to " << aside);
            } catch (const Exception& e) {
                KVLOG(KvLogError, L"The damaged backup " << backup << L" could not be moved aside: " << e.twhat());
            }
        }
        container.EnsureRootPermissions();
        SetNodesModified();
        KVLOG(KvLogError, L"No valid backup of the node file " << path << L" was found; the tree starts empty");
        ThrowMessage(7089);
    }
    // The tree came from a backup: the next save writes a fresh file.
    SetNodesModified();
    KVLOG(KvLogWarning, L"The node tree was restored from a backup of " << path);
    ThrowMessage(7090);
}

bool CStorage::Save(const std::wstring& path) {
    CNodeContainer& container = m_storage->GetContainer();
    CriticalSectionLock hold(container.GetTreeLock());
    if (!container.IsModified()) return true;
    container.SetModified(false);

    // Written beside the file and renamed over it, so that a crash leaves
    // either the old or the new file, never a part of one.
    const std::wstring temp = path + L".tmp";
    try {
        m_storage->Save(temp);
        AppendDigest(temp);
        SyncPath(WideToUtf8(temp), O_RDONLY);
        RenameFile(temp, path);
        std::filesystem::path directory = std::filesystem::path(WideToUtf8(path)).parent_path();
        if (directory.empty()) directory = ".";
        SyncPath(directory.string(), O_RDONLY | O_DIRECTORY);
    } catch (const Exception& e) {
        RemoveFile(temp, true);
        container.SetModified(true);
        KVLOG(KvLogError, L"The node file " << path << L" could not be written: " << e.twhat());
        ThrowMessage(1504);
    } catch (const std::exception& e) {
        RemoveFile(temp, true);
        container.SetModified(true);
        KVLOG(KvLogError, L"The node file " << path << L" could not be written: " << Utf8ToWide(e.what()));
        ThrowMessage(1504);
    }

    try {
        if (!MakeBackup(path, true)) KVLOG(KvLogWarning, L"No backup was made of the node file " << path);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"No backup was made of the node file " << path << L": " << e.twhat());
    }
    return true;
}

// ---- Digest trailer ----------------------------------------------------------------

std::wstring CStorage::ComputeDigest(const std::string& bytes) {
    const std::vector<Line> lines = SplitLines(bytes);
    return DigestOf(bytes, lines, lines.size());
}

bool CStorage::CheckDigest(const std::wstring& path, bool truncate) {
    std::string bytes;
    if (!ReadWhole(path, bytes)) return false;
    const std::vector<Line> lines = SplitLines(bytes);
    const std::optional<size_t> trailer = FindTrailer(bytes, lines);
    if (!trailer) return false;

    bool valid = false;
    std::string text(DigestBytes(bytes, lines[*trailer]));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    const size_t first = text.find('"');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('"', first + 1);
    if (second != std::string::npos) {
        const std::string stored = text.substr(first + 1, second - first - 1);
        valid = Utf8ToWide(stored) == DigestOf(bytes, lines, *trailer);
    }
    if (truncate) {
        std::error_code error;
        std::filesystem::resize_file(WideToUtf8(path), lines[*trailer].start, error);
        if (error) return false;
    }
    return valid;
}

void CStorage::AppendDigest(const std::wstring& path) {
    std::string bytes = ReadFileBytes(path);
    const std::wstring digest = ComputeDigest(bytes);
    std::string trailer;
    // A file that does not end with a line feed gets one first, so that the
    // trailer starts a line of its own.
    if (!bytes.empty() && bytes.back() != '\n') trailer += '\n';
    trailer += std::string(kTrailerStart) + WideToUtf8(digest) + "\">\n</Hash>\n";
    std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "ab");
    if (!file) throw Exception(L"Cannot open " + path + L" to append its digest", errno);
    const size_t written = std::fwrite(trailer.data(), 1, trailer.size(), file);
    const int err = errno;
    if (std::fclose(file) != 0 || written != trailer.size())
        throw Exception(L"Cannot append the digest to " + path, err ? err : EIO);
}

// ---- Backup ring ----------------------------------------------------------------------

std::wstring CStorage::GetBackupPath(const std::wstring& path, int number) {
    return path + L".sic" + std::to_wstring(number);
}

bool CStorage::HasBackups(const std::wstring& path) {
    for (int n = 0; n < kBackupCount; ++n) {
        if (Exists(GetBackupPath(path, n))) return true;
    }
    return false;
}

namespace {

// The first number of the ring without a file, or -1 when all exist.
int FindGap(const std::wstring& path) {
    for (int n = 0; n < CStorage::kBackupCount; ++n) {
        if (!FileExists(CStorage::GetBackupPath(path, n))) return n;
    }
    return -1;
}

std::filesystem::file_time_type ModificationTime(const std::wstring& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(WideToUtf8(path), error);
    return error ? std::filesystem::file_time_type::min() : time;
}

// The existing backups, newest first.
std::vector<int> BackupsNewestFirst(const std::wstring& path) {
    std::vector<int> order;
    const int gap = FindGap(path);
    if (gap >= 0) {
        // Going down from the gap, 0 wrapping to 5, each number once.
        for (int step = 1; step < CStorage::kBackupCount; ++step) {
            const int n = (gap - step + CStorage::kBackupCount) % CStorage::kBackupCount;
            if (FileExists(CStorage::GetBackupPath(path, n))) order.push_back(n);
        }
    } else {
        for (int n = 0; n < CStorage::kBackupCount; ++n) order.push_back(n);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return ModificationTime(CStorage::GetBackupPath(path, a)) >
                   ModificationTime(CStorage::GetBackupPath(path, b));
        });
    }
    return order;
}

}  // namespace

bool CStorage::MakeBackup(const std::wstring& path, bool force) {
    int target = FindGap(path);
    if (!force && target != 0) return true;
    if (target < 0) {
        // No gap (the ring was disturbed): the oldest backup is replaced.
        target = BackupsNewestFirst(path).back();
    }
    if (Exists(path)) {
        try {
            CopyFileW(path, GetBackupPath(path, target));
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, L"Backup " << target << L" of " << path << L" could not be written: " << e.twhat());
            return false;
        }
    }
    const std::wstring next = GetBackupPath(path, (target + 1) % kBackupCount);
    try {
        RemoveFile(next);
        return true;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"Backup " << next << L" could not be removed: " << e.twhat());
        return false;
    }
}

bool CStorage::RestoreFromBackup(const std::wstring& path) {
    for (int n : BackupsNewestFirst(path)) {
        const std::wstring backup = GetBackupPath(path, n);
        if (!CheckDigest(backup, false)) {
            KVLOG(KvLogWarning, L"Backup " << backup << L" failed its check");
            continue;
        }
        try {
            CopyFileW(backup, path);
            KVLOG(KvLogWarning, L"The node file " << path << L" was restored from " << backup);
            return true;
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"Backup " << backup << L" could not be copied to " << path << L": " << e.twhat());
            return false;
        }
    }
    return false;
}
