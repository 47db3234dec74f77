#include "service/WindowsErrorText.h"

#include <map>

std::wstring GetWindowsErrorText(uint32_t code) {
    static const std::map<uint32_t, const wchar_t*> kTexts = {
        {2, L"The system cannot find the file specified."},
        {3, L"The system cannot find the path specified."},
        {5, L"Access is denied."},
        {6, L"The handle is invalid."},
        {21, L"The device is not ready."},
        {29, L"The system cannot write to the specified device."},
        {30, L"The system cannot read from the specified device."},
        {31, L"A device attached to the system is not functioning."},
        {50, L"The request is not supported."},
        {53, L"The network path was not found."},
        {80, L"The file exists."},
        {87, L"The parameter is incorrect."},
        {112, L"There is not enough space on the disk."},
        {121, L"The semaphore timeout period has expired."},
        {123, L"The filename, directory name, or volume label syntax is incorrect."},
        {145, L"The directory is not empty."},
        {258, L"The wait operation timed out."},
        {1056, L"An instance of the service is already running."},
        {1060, L"The specified service does not exist as an installed service."},
        {1062, L"The service has not been started."},
        {1072, L"The specified service has been marked for deletion."},
        {1073, L"The specified service already exists."},
        {1326, L"The user name or password is incorrect."},
    };
    if (code == 0) return std::wstring();
    const auto found = kTexts.find(code);
    if (found != kTexts.end()) return found->second;
    return L"Error " + std::to_wstring(code) + L".";
}
