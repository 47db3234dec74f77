#pragma once
// Computers whose agent has been silent for longer than the period: the last
// answer ("Status"/"LastAvail", stored time form) lies more than the period's
// seconds before now. A computer that never answered does not match. The
// result changes with the clock, so such groups are re-evaluated periodically.

#include "nodes/CVirtualGroupFilterBase.h"

#include <cstdint>
#include <functional>

class CVirtualGroupFilterAgentNotification : public CVirtualGroupFilterBase {
public:
    // The clock gives now in seconds since 1970 (UTC); the default is the
    // system clock.
    using Clock = std::function<int64_t()>;

    explicit CVirtualGroupFilterAgentNotification(const VirtualGroupFilterInfo& info, Clock clock = Clock());
    bool Match(CComputerNode& node) const override;

private:
    Clock m_clock;
};
