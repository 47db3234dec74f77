#include "sessions/CSessionDataJobGroups.h"

#include "service/CKvConfiguration.h"

#include "corlibw/IniFile.h"

#include <cwctype>
#include <limits>

namespace {

const wchar_t kFileName[] = L"KvConfig.ini";
// What no stored value can be: the key is absent.
const wchar_t kAbsent[] = L"\x01";

std::wstring Trim(const std::wstring& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) ++begin;
    while (end > begin && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// A whole number in the 32-bit range, optionally signed, nothing else.
bool IsWholeNumber(const std::wstring& raw) {
    const std::wstring text = Trim(raw);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i == text.size()) return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) value = -value;
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

class Checker {
public:
    Checker(const CKvConfiguration& configuration, JobGroupPlan& plan)
        : m_path(configuration.GetIniPath()), m_plan(plan) {}

    // The value as read, or the default when the file holds something that
    // is no whole number.
    int32_t Number(const std::wstring& section, const std::wstring& key, int32_t read, int32_t defaultValue) {
        const std::wstring raw = GetPrivateProfileStringW(section, key, kAbsent, m_path);
        if (raw == kAbsent || IsWholeNumber(raw)) return read;
        Warn(section, key, raw, L"is no whole number; the default " + std::to_wstring(defaultValue) + L" is used");
        return defaultValue;
    }

    void Warn(const std::wstring& section, const std::wstring& key, const std::wstring& value,
              const std::wstring& what) {
        m_plan.warnings.push_back(std::wstring(kFileName) + L": [" + section + L"] " + key + L"=" + value + L" " +
                                  what + L".");
    }

private:
    std::wstring m_path;
    JobGroupPlan& m_plan;
};

}  // namespace

JobGroupPlan JobGroupPlan::FromConfiguration(const CKvConfiguration& configuration) {
    // A configuration that read nothing holds the defaults.
    const CKvConfiguration defaults(configuration.GetDirectory());
    JobGroupPlan plan;
    Checker check(configuration, plan);

    for (int group = 0; group < CKvConfiguration::kJobGroupCount; ++group) {
        const std::wstring section = L"JobGroup" + std::to_wstring(group);
        int32_t threads =
            check.Number(section, L"ThreadCount", configuration.GetThreadCount(group), defaults.GetThreadCount(group));
        if (threads == CKvConfiguration::kUnusedGroup) break;
        if (threads < 1) {
            check.Warn(section, L"ThreadCount", std::to_wstring(threads), L"gives no worker; the group gets one");
            threads = 1;
        } else if (threads > kMaxThreadCount) {
            check.Warn(section, L"ThreadCount", std::to_wstring(threads),
                       L"is more than " + std::to_wstring(kMaxThreadCount) + L"; the group gets " +
                           std::to_wstring(kMaxThreadCount));
            threads = kMaxThreadCount;
        }
        plan.groups.push_back(Group{threads, configuration.GetDynamicThreadCount(group)});
    }
    if (plan.groups.empty()) {
        check.Warn(L"JobGroup0", L"ThreadCount", L"-1", L"leaves the jobs no group; group 0 gets one worker");
        plan.groups.push_back(Group{1, configuration.GetDynamicThreadCount(0)});
    }

    const int used = static_cast<int>(plan.groups.size());
    auto kind = [&](const wchar_t* key, int32_t read, int32_t defaultValue) {
        int32_t group = check.Number(L"Jobs", key, read, defaultValue);
        if (group < 0 || group >= used) {
            check.Warn(L"Jobs", key, std::to_wstring(group), L"names a job group that is not made; group 0 runs it");
            group = 0;
        }
        return static_cast<int>(group);
    };
    plan.networkBrowse =
        kind(L"NetworkBrowseJob", configuration.GetNetworkBrowseJobGroup(), defaults.GetNetworkBrowseJobGroup());
    plan.computerConfig =
        kind(L"ComputerConfigJob", configuration.GetComputerConfigJobGroup(), defaults.GetComputerConfigJobGroup());
    plan.computerInfo =
        kind(L"ComputerInfoJob", configuration.GetComputerInfoJobGroup(), defaults.GetComputerInfoJobGroup());
    plan.computerSetup =
        kind(L"ComputerSetupJob", configuration.GetComputerSetupJobGroup(), defaults.GetComputerSetupJobGroup());
    return plan;
}
