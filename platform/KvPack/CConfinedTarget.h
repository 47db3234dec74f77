#pragma once
// A file or directory to be written below a destination directory, reached
// without leaving it: the relative name is split into its parts ("/" and "\"
// both separate), parts "." and empty ones are dropped, and an absolute name
// or a ".." part is refused. Each folder on the way is created when missing
// and opened without following symbolic links, so a link planted in the
// destination cannot redirect the write.

#include <cstdint>
#include <string>
#include <vector>

class CConfinedTarget {
public:
    // The parts of a relative name; throws KVPACK_E_UNSAFE_NAME for an
    // absolute name (leading separator or drive letter) or a ".." part.
    static std::vector<std::string> SplitRelative(const std::string& name);

    // Opens the destination (KVPACK_E_DESTINATION when it is no directory)
    // and, when parts has more than one part, the folders up to the last
    // part, creating the missing ones.
    CConfinedTarget(const std::string& destination, std::vector<std::string> parts);
    // Removes a temporary file that was not committed.
    ~CConfinedTarget();
    CConfinedTarget(const CConfinedTarget&) = delete;
    CConfinedTarget& operator=(const CConfinedTarget&) = delete;

    // Creates the last part as a directory (nothing to do without parts).
    void MakeDirectory();
    // Creates a temporary file beside the target and returns its descriptor;
    // executable gives it execute permission (subject to the umask).
    int CreateFile(bool executable);
    // Gives the temporary file the modification time (when not 0), closes it
    // and renames it to the target name, replacing an existing file.
    void Commit(int64_t modified);

private:
    void OpenFolders();
    std::string Describe() const;

    std::string m_destination;
    std::vector<std::string> m_parts;
    int m_dirFd = -1;
    int m_fileFd = -1;
    std::string m_tempName;
};
