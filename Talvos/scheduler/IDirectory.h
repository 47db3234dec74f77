#pragma once
// A directory service as the computer import searches it. Paths are
// "LDAP://[host[:port]/]DN" (the scheme in any case) or "LDAP://rootDSE",
// the whole directory from its default naming context.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One entry found: attribute name -> its first string value; "ADsPath" and
// "name" are always there.
using DirectoryRow = std::map<std::wstring, std::wstring>;

class IDirectory {
public:
    virtual ~IDirectory() = default;
    // Appends the entries below the path that match the filter (sizeLimit 0:
    // no limit; reaching a given limit is no error). Throws
    // CKvLocalizedException 7502 with the directory's error text, 7503 when
    // there is no directory to ask.
    virtual void Search(const std::wstring& path, const std::wstring& filter, uint32_t sizeLimit,
                        std::vector<DirectoryRow>& rows) = 0;
};
