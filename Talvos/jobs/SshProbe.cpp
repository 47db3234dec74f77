// Placeholder until the SSH programs land: the probe never answers.
#include "jobs/SshProbe.h"

bool RunUnameOverSsh(const CServerServiceConfig&, const CIpAddress&, const std::wstring&, const std::wstring&,
                     std::wstring&) {
    return false;
}
