#pragma once
// The command file of the local command channel, agent_commands.txt in the
// agent's data directory. It carries first the command and then the answer:
// the UTF-16LE byte-order mark, then lines of UTF-16LE text, each ended by a
// line feed. Command: name, first argument, second argument. Answer: result
// (0 success, -1 failure), message.
//
// Only the agent's own user may steer the root service through this file:
// both sides open it without following a link and refuse a file that is not
// a plain file of the process's own user with one name, that group or others
// may write, or that lies in a directory group or others may write. The
// client creates the file readable and writable by its owner only and holds
// an exclusive lock on it while it writes, waits and reads, so that two
// clients never mix their commands.

#include <string>
#include <vector>

class CLocalCommandFile {
public:
    enum class Side {
        // Opens the existing file for reading and writing.
        Service,
        // Creates the file (mode 0600) when missing and locks it.
        Client,
    };

    // The command file of a data directory.
    static std::wstring PathIn(const std::wstring& dataDirectory);

    // Opens and checks the file. Throws Exception (the system's error number
    // as code, or -1 for a refused file) with the reason.
    CLocalCommandFile(const std::wstring& path, Side side);
    // Closes the file and so releases the client's lock.
    ~CLocalCommandFile();

    CLocalCommandFile(const CLocalCommandFile&) = delete;
    CLocalCommandFile& operator=(const CLocalCommandFile&) = delete;

    // The lines after the byte-order mark, each trimmed of white space at both
    // ends. Throws Exception for a file without the mark or too large for a
    // command.
    std::vector<std::wstring> ReadLines();
    // Replaces the content with the byte-order mark and the lines.
    void WriteLines(const std::vector<std::wstring>& lines);

    // Refuses (Exception, code -1) a directory that is not a directory of
    // this process's user or of root, or that group or others may write.
    static void CheckDirectory(const std::wstring& directory);
    // Creates the directory (mode 0700) when missing; takes the group and
    // other write bits off a directory of this process's user. Then
    // CheckDirectory.
    static void SecureDirectory(const std::wstring& directory);

    // The largest file that is read as a command or an answer.
    static constexpr size_t MAX_FILE_SIZE = 65536;

private:
    std::wstring m_path;
    int m_fd = -1;
};
