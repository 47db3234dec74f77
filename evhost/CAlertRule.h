#pragma once
// One alert rule of the event manager, as the section "evhost.rule<n>"
// (n = 1 to 10) of its configuration gives it:
//   enable        "true" (any case) switches the rule on
//   nrevents      how many events of the level make one alert
//   level         the level code of the events counted (0 Critical,
//                 1 Warning, 2 and 3 Informational, 4 Security, 5 Error)
//   notification  how the alert goes out; where it is missing or empty the
//                 key "type" is read instead. A bit set: 1 a mail to
//                 "smtp_to" of section "evhost.general", 2 a network message.

#include <cstdint>

struct CAlertRule {
    enum Notification : int32_t {
        kNotifyMail = 1,
        kNotifyNetworkMessage = 2,
    };

    uint32_t number = 0;  // the n of "evhost.rule<n>"
    int32_t level = 0;
    uint32_t eventCount = 1;
    int32_t notification = kNotifyMail;

    bool Mails() const { return notification > 0 && (notification & kNotifyMail) != 0; }
    bool SendsNetworkMessage() const { return notification > 0 && (notification & kNotifyNetworkMessage) != 0; }

    bool operator==(const CAlertRule&) const = default;
};
