/*
 * Measures how long ago a computer's agent last answered and matches when that exceeds the period,
 * with the clock passed in or taken from the system.
 */
#include "nodes/CVirtualGroupFilterAgentNotification.h"

#include "nodes/CComputerNode.h"

#include "corlibw/StringUtils.h"
#include "corlibw/TimeUtils.h"

#include <ctime>

namespace {

int64_t SystemNow() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

CVirtualGroupFilterAgentNotification::CVirtualGroupFilterAgentNotification(const VirtualGroupFilterInfo& info,
                                                                           Clock clock)
    : CVirtualGroupFilterBase(info, true), m_clock(clock ? std::move(clock) : Clock(SystemNow)) {}

bool CVirtualGroupFilterAgentNotification::Match(CComputerNode& node) const {
    const CConfigTree* specific = node.GetSpecificData();
    const CConfigTree* status = specific ? specific->GetChild(L"Status") : nullptr;
    const CConfigTree* last = status ? status->GetChild(L"LastAvail") : nullptr;
    if (!last) return false;
    // Both sides in the stored time form.
    const int64_t now = normalizeTime(m_clock());
    const int64_t silence = now - Str2Num64(last->GetString());
    // A last answer later than now gives a negative value, which the unsigned cast below would
    // turn into a huge silence.
    if (silence < 0) return false;
    // Strictly longer: with a period of 3600, a silence of 3600 does not match and 3601 does.
    return static_cast<uint64_t>(silence) > static_cast<uint64_t>(m_info.mulLastNotificationPeriod);
}
