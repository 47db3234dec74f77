/*
 * Builds one argument line for the zip program, runs it and judges its exit code. The object holds
 * just the program's path and the exclusion patterns, so SetExcluded has to come before the
 * AddToArchive calls it should affect.
 */
#include "scheduler/CBackupGenerator.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/Process.h"

namespace {

// zip's code for "nothing to do": a mask that matched no file.
constexpr int kZipNothingToDo = 12;

// Stops at one character, so "/" stays the root, while "/data//" becomes "/data".
std::wstring WithoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path;
}

}  // namespace

CBackupGenerator::CBackupGenerator(std::wstring zipProgram) : m_zipProgram(std::move(zipProgram)) {}

CBackupGenerator::~CBackupGenerator() = default;

void CBackupGenerator::AddToArchive(const std::wstring& archive, const std::wstring& directory,
                                    const std::vector<std::wstring>& masks) const {
    const std::wstring source = WithoutTrailingSeparators(directory);
    std::wstring arguments = L"-q -r " + QuoteArgument(archive) + L" " + QuoteArgument(source);
    bool everything = masks.empty();
    std::wstring include;
    // One catch-all mask among several lifts the filter: with "*.log" and "*.*" everything becomes
    // true and the gathered include text is not used.
    for (const std::wstring& mask : masks) {
        if (mask == L"*.*" || mask == L"*") everything = true;
        // zip matches a pattern against the whole stored path.
        include += L" " + QuoteArgument(L"*/" + mask);
    }
    if (!everything) arguments += L" -i" + include;
    if (!m_excluded.empty()) {
        arguments += L" -x";
        for (const std::wstring& pattern : m_excluded) arguments += L" " + QuoteArgument(pattern);
    }
    KVLOG(KvLogDebug, L"Server backup. Executing " << m_zipProgram << L" " << arguments);
    const int code = RunProcess(m_zipProgram, arguments, -1);
    // A directory without a matching file is no failure, so a caller can go on with its next
    // directory.
    if (code == 0 || code == kZipNothingToDo) return;
    throw Exception(L"The zip program " + m_zipProgram + L" ended with code " + std::to_wstring(code) +
                        L" while adding " + source + L" to " + archive + L".",
                    code);
}
