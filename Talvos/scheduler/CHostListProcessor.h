#pragma once
// Reads a host-list file that a console uploaded: one computer per line as
// "group path, display name, network name". The file is UTF-16LE when it
// starts with that byte-order mark, else UTF-8 (a UTF-8 mark is skipped);
// lines end with CRLF or LF; blank lines are skipped but counted. A
// backslash in a group path counts as "/". The file is deleted when the
// reader goes, whatever the outcome.

#include "nodes/CNodeContainer.h"

#include <string>
#include <vector>

class CHostListProcessor {
public:
    explicit CHostListProcessor(std::wstring path);
    virtual ~CHostListProcessor();

    CHostListProcessor(const CHostListProcessor&) = delete;
    CHostListProcessor& operator=(const CHostListProcessor&) = delete;

    // Reads the whole file; a line without exactly three fields (or with
    // bytes that are no UTF-8) throws CKvLocalizedException 7336 with its
    // line number, and nothing is kept.
    void Read();
    // Appends the hosts read.
    void GetHosts(std::vector<ImportHostEntry>& hosts) const;

private:
    std::wstring m_path;
    std::vector<ImportHostEntry> m_entries;
};

// The host list of a file: Read, then GetHosts; the file is gone afterwards.
void ReadHostListFile(const std::wstring& path, std::vector<ImportHostEntry>& hosts);
