#pragma once
// Adds files to a zip archive by running the zip program, one source
// directory per run. The program gets an argv (never a shell): "-r", the
// archive, the directory, and the masks as "-i" patterns; "-x" patterns
// leave files out. zip adds to an existing archive and creates a missing
// one.

#include <string>
#include <vector>

class CBackupGenerator {
public:
    explicit CBackupGenerator(std::wstring zipProgram);
    virtual ~CBackupGenerator();

    // Adds the directory's files (recursively) that match one of the masks
    // ("*.*" or no mask: every file) and none of the excluded patterns.
    // Exit code 0, and 12 (nothing matched), are accepted; any other code,
    // or a program that cannot start, throws Exception naming it.
    void AddToArchive(const std::wstring& archive, const std::wstring& directory,
                      const std::vector<std::wstring>& masks) const;
    void SetExcluded(std::vector<std::wstring> patterns) { m_excluded = std::move(patterns); }
    const std::wstring& GetZipProgram() const { return m_zipProgram; }

private:
    std::wstring m_zipProgram;
    std::vector<std::wstring> m_excluded;
};
