#pragma once

// The server's view of this computer's "Browser" service, set by a test: it
// takes the place of the system's service status while it lives.

#include "service/IServiceStatus.h"
#include "service/NetTools.h"

#include <cstdint>
#include <string>

namespace browsetest {

class BrowserService : public IServiceStatus {
public:
    BrowserService() { SetServiceStatus(this); }
    ~BrowserService() override { SetServiceStatus(nullptr); }
    bool IsRunning(const std::wstring& serviceName, uint32_t& error) override {
        error = 0;
        asked = serviceName;
        return running;
    }
    bool running = true;
    std::wstring asked;
};

}  // namespace browsetest
