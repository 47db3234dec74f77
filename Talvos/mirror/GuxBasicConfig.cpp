#include "mirror/GuxBasicConfig.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/Network.h"

#include <cstdint>
#include <cwchar>
#include <cwctype>

namespace {

const wchar_t kGux[] = L"gux";

// The number at the start of the text as the C library's wide conversion
// reads it (leading blanks, an optional sign, digits), kept to 32 bits; 0
// when the text does not start with one.
int32_t LeadingNumber(const std::wstring& text) {
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsTrueOrOne(std::wstring value) {
    for (wchar_t& c : value) c = static_cast<wchar_t>(std::towlower(c));
    return value == L"true" || value == L"1";
}

}  // namespace

GuxBasicConfig::GuxBasicConfig(const std::wstring& path, bool load) : SOAPServerConfig(path, load) {}

int32_t GuxBasicConfig::GetHttpServerPort() const {
    return LeadingNumber(find_value(kGux, L"communication", L"http_server_port"));
}

int32_t GuxBasicConfig::GetHttpServerTestPort() const {
    return LeadingNumber(find_value(kGux, L"communication", L"http_server_port_test"));
}

bool GuxBasicConfig::GetTestMode() const { return IsTrueOrOne(find_value(kGux, L"general", L"testmode")); }

bool GuxBasicConfig::GetAutomaticMode() const { return IsTrueOrOne(find_value(kGux, L"update", L"automatic_mode")); }

std::wstring GuxBasicConfig::GetHttpServerIp() const {
    const std::wstring host = find_value(kGux, L"communication", L"http_server_ip");
    std::wstring address = host.empty() ? std::wstring() : Network::getHostAddrByName(host);
    if (address.empty()) address = GetBindAddress();
    return address;
}

void GuxBasicConfig::LoadFromGuxConfiguration(const GuxConfiguration& config) {
    BasicConfig& store = GetStore();
    CriticalSectionLock lock(store.get_lock());
    store.clear();
    for (const GuxConfigurationSection& section : config)
        for (const auto& [key, value] : section.values) store.manual_set(section.name, key, value);
}
