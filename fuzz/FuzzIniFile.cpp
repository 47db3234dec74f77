// The ini file reader: any bytes parse; a value written into a section and
// key of the file reads back exactly after the text is written and read again.

#include "corlibw/Exception.h"
#include "corlibw/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniFile ini;
    ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::wstring& section : ini.GetSectionNames()) {
        for (const auto& [key, value] : ini.GetSection(section)) {
            (void)ini.GetInt(section, key, 0);
            const std::wstring written = value + L" x\t";
            try {
                ini.WriteString(section, key, written);
            } catch (const Exception&) {
                continue;  // a name or value the file cannot carry
            }
            IniFile again;
            again.Parse(ini.GetBytes());
            if (again.GetString(section, key) != written) {
                std::fprintf(stderr, "a written value did not read back\n");
                std::abort();
            }
            break;
        }
    }
    try {
        ini.WriteString(L"fuzz", L"key", L"\"value\"");
        ini.DeleteKey(L"fuzz", L"key");
        ini.DeleteSection(L"fuzz");
    } catch (const Exception&) {
    }
    (void)ini.GetBytes();
    return 0;
}
