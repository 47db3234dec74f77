#include "jobs/CFileRefCntChecker.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"

#include <map>
#include <mutex>

namespace {

struct Entry {
    unsigned count = 0;
    CFileRefCntChecker::Remover remover;
};

// One lock for the look-up, the count, the deletion and the removal of the
// entry, so that a new user never sees a file that is being deleted.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::wstring, Entry>& Table() {
    static std::map<std::wstring, Entry> table;
    return table;
}

}  // namespace

CFileRefCntChecker::CFileRefCntChecker(const std::wstring& path) : CFileRefCntChecker(path, Remover()) {}

CFileRefCntChecker::CFileRefCntChecker(const std::wstring& path, Remover remover) : m_path(path) {
    std::lock_guard<std::mutex> hold(TableLock());
    Entry& entry = Table()[m_path];
    if (entry.count++ == 0) entry.remover = std::move(remover);
}

CFileRefCntChecker::~CFileRefCntChecker() {
    std::lock_guard<std::mutex> hold(TableLock());
    auto it = Table().find(m_path);
    if (it == Table().end()) return;
    if (--it->second.count > 0) return;
    try {
        if (it->second.remover)
            it->second.remover(m_path);
        else
            RemoveFile(m_path);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The file " << m_path << L" could not be removed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogWarning, L"The file " << m_path << L" could not be removed: " << e.what());
    }
    Table().erase(it);
}

unsigned CFileRefCntChecker::GetUseCount(const std::wstring& path) {
    std::lock_guard<std::mutex> hold(TableLock());
    auto it = Table().find(path);
    return it == Table().end() ? 0 : it->second.count;
}
