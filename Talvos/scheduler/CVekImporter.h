#pragma once
// The computers of the directory service as a host list, arranged by the
// import setting: 0 one flat group (named by message 7320), 1 the DNS
// structure of each computer's DNS host name, 2 the organizational units
// of its distinguished name. The containers that hold computers, for the
// console's choice of filters. The computers of the browsed Windows network,
// grouped by the containers (provider, domain) they were found in.

#include "scheduler/IDirectory.h"

#include "nodes/CNodeContainer.h"

#include <string>
#include <utility>
#include <vector>

class CServerServiceConfig;

class CVekImporter {
public:
    enum Setting : uint32_t { kFlattenByDns = 0, kMaintainByDns = 1, kMaintainByOu = 2 };

    CVekImporter(IDirectory& directory, const CServerServiceConfig& config);

    // Searches the filter paths of server.general.adsimport.filter (the
    // "ou..." keys) or, without any, the whole directory. A failed search
    // throws (7502/7503) and appends nothing; an entry without DNS host
    // name is skipped with warning 7636; a missing name (setting 0), a
    // missing path (7638) or a malformed distinguished name (7559) ends the
    // import with the entries appended so far.
    void ImportFromDirectory(uint32_t setting, std::vector<ImportHostEntry>& hosts);
    // (directory path, description) of each unit or container that holds a
    // computer; empty when the directory cannot be searched.
    void GetDirectoryContainers(std::vector<std::pair<std::wstring, std::wstring>>& containers);

    // Walks the network with a network manager of its own: from the whole
    // network when all is true (group paths "<provider>/<domain>"), else from
    // this computer's own workgroup or domain (group path "<domain>"). Each
    // computer found is appended in browse order. A container that cannot be
    // enumerated gives fewer computers, not an error; an own workgroup that
    // cannot be named or resolved imports nothing; a lookup failure of it
    // throws CKvLocalizedException 26.
    static void ImportFromNetwork(bool all, std::vector<ImportHostEntry>& hosts);

    // The first label of the dotted name is the display name; the others,
    // from the last to the second, the group path. False without a label.
    static bool SplitDnsName(const std::wstring& dottedName, const std::wstring& netName, ImportHostEntry& entry);

private:
    IDirectory& m_directory;
    const CServerServiceConfig& m_config;
};
