#pragma once
// The Windows network as Samba's client library sees it: one provider entry
// at the top (made here, display type network), the workgroups and domains
// of the browse list below it ("smb://"), the servers of a workgroup below
// that ("smb://<workgroup>"). Browse lists come from the network's NetBIOS
// browse master over SMB1. Samba's protocol setting holds for a whole
// process, so the lists are read by the helper program "smbbrowse" beside
// the server, the only place where SMB1 is allowed. Without a browse master
// the provider holds nothing; every entry below it is one the library
// reported.

#include "jobs/INetworkBrowser.h"

#include <string>
#include <vector>

class CSambaNetworkBrowser : public INetworkBrowser {
public:
    // The comment (display name) and provider of the entry at the top.
    static constexpr const wchar_t* kProviderName = L"Windows Network";
    // The library's entry kinds that are mapped (SMBC_WORKGROUP, SMBC_SERVER).
    static constexpr unsigned kSmbcWorkgroup = 1;
    static constexpr unsigned kSmbcServer = 2;
    // How long one browse list may take to read.
    static constexpr int kBrowseTimeoutMs = 60000;

    // The helper program; empty: "smbbrowse" in the server's program
    // directory.
    explicit CSambaNetworkBrowser(std::wstring helper = std::wstring());

    bool EnumerateChildren(const NetResourceRecord* parent, std::vector<NetResourceRecord>& children) override;
    Lookup GetResourceInformation(const std::wstring& remoteName, NetResourceRecord& resource,
                                  std::wstring& error) override;

    // The provider entry at the top of the network.
    static NetResourceRecord ProviderRecord();
    // The library URL that lists the children of the parent: "smb://" for
    // the provider, "smb://" and the percent-encoded name for a workgroup;
    // empty for anything else (computers, shares: nothing below them).
    static std::string BrowseUrl(const NetResourceRecord& parent);
    // One entry of the library below a parent of that display type as a
    // record: workgroups below the provider, servers ("\\name") below a
    // workgroup; false for an entry of another kind or an empty name
    // (shares, printers, entries that do not belong there).
    static bool MapEntry(uint32_t parentDisplayType, unsigned smbcType, const std::string& name,
                         const std::string& comment, NetResourceRecord& record);
    // The records of the helper's output below a parent of that display
    // type; lines that are not "<kind>\t<name>\t<comment>" are skipped.
    static std::vector<NetResourceRecord> ParseHelperOutput(uint32_t parentDisplayType, const std::string& output);

private:
    std::wstring m_helper;
};
