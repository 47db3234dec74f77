#include "corlibw/CKvLoggerConfiguration.h"

#include "corlibw/StringUtils.h"

namespace {

const wchar_t* const kLevelNames[] = {L"debug", L"trace", L"info", L"warning", L"error", L"critical"};

}  // namespace

CKvLoggerConfiguration::CKvLoggerConfiguration(int level) : CKvLoggerConfiguration(level, kDefaultFormat) {}

CKvLoggerConfiguration::CKvLoggerConfiguration(int level, std::wstring format, uint64_t maxSize, bool append,
                                               int backupCount)
    : m_level(level), m_maxSize(maxSize), m_append(append), m_backupCount(backupCount < 0 ? 0 : backupCount) {
    setFormat(std::move(format));
}

void CKvLoggerConfiguration::setFormat(std::wstring format) {
    m_format = format.empty() ? std::wstring(kDefaultFormat) : std::move(format);
}

const wchar_t* CKvLoggerConfiguration::levelName(int level) {
    if (level < KvLogDebug) level = KvLogDebug;
    if (level > KvLogCritical) level = KvLogCritical;
    return kLevelNames[level];
}

int CKvLoggerConfiguration::levelFromName(const std::wstring& name, int defaultLevel) {
    const std::wstring lowered = getLower(name);
    for (int level = KvLogDebug; level <= KvLogCritical; ++level) {
        if (lowered == kLevelNames[level]) return level;
    }
    return defaultLevel;
}
