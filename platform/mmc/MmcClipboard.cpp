/*
 * Numbers clipboard format names from 0xC000 in order of first registration, under a lock; entries
 * are never erased, so the map's size gives the next number.
 */
#include "mmc/IDataObject.h"

#include <map>
#include <mutex>

CLIPFORMAT RegisterClipboardFormat(const std::wstring& name) {
    static std::mutex mutex;
    static std::map<std::wstring, CLIPFORMAT> formats;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = formats.find(name);
    if (found != formats.end()) return found->second;
    // Registered formats live above the predefined ones.
    const CLIPFORMAT format = static_cast<CLIPFORMAT>(0xC000 + formats.size());
    formats.emplace(name, format);
    return format;
}
