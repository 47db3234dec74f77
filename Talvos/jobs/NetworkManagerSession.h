#pragma once
// What a network manager takes from the console session it works for: the
// executors its jobs run on, the context handed to computer-information
// jobs, the reply queue that browse results are posted to and the node tree's
// answer to "is this computer managed already". The session data implements
// it; the import's manager has none.

#include <cstdint>
#include <string>

class CAsyncReplyQueue;
class CJobExecutor;

class INetworkManagerSession {
public:
    virtual ~INetworkManagerSession() = default;

    // Null while the session has no such executor.
    virtual CJobExecutor* GetNetworkBrowseJobExecutor() = 0;
    virtual CJobExecutor* GetComputerInfoJobExecutor() = 0;
    virtual uint32_t GetJobContext() = 0;
    virtual CAsyncReplyQueue* GetAsyncReplyQueue() = 0;
    // Whether a node of the tree has that network name or, failing that,
    // that display name (both compared without case).
    virtual bool IsBrowsedNodeManaged(const std::wstring& netName, const std::wstring& displayName) = 0;
};
