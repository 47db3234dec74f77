#pragma once
// Counts, for the whole process, the users of one temporary file that several
// installations share (an SSH key sent by a console): the file goes when its
// last user is destroyed.

#include <functional>
#include <string>

class CFileRefCntChecker {
public:
    // How the file goes when its last user is destroyed.
    using Remover = std::function<void(const std::wstring& path)>;

    // One more use of the path; at the last release the file is deleted.
    explicit CFileRefCntChecker(const std::wstring& path);
    // The same with the remover the first user of the path gave (a later
    // user's remover is not kept).
    CFileRefCntChecker(const std::wstring& path, Remover remover);
    virtual ~CFileRefCntChecker();

    CFileRefCntChecker(const CFileRefCntChecker&) = delete;
    CFileRefCntChecker& operator=(const CFileRefCntChecker&) = delete;

    const std::wstring& GetPath() const { return m_path; }
    // The current number of users of a path (0 when none).
    static unsigned GetUseCount(const std::wstring& path);

private:
    std::wstring m_path;
};
