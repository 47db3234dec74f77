// The registry file reader and its writer's read-modify-write on any file.

#include "FuzzSupport.h"

#include "corlibw/Exception.h"
#include "corlibw/Registry.h"

#include <cstdint>
#include <cstdlib>

namespace {

const wchar_t* const kKey = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console";

const kvfuzz::WorkDir& Work() {
    static kvfuzz::WorkDir work("fuzz-registry");
    return work;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("ORLANI_REGISTRY", (Work() / "registry.ini").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input replaces the whole file, so the values written below do not carry over to the
    // next one.
    kvfuzz::WriteBytes(Work() / "registry.ini", data, size);
    std::wstring text;
    uint32_t number = 0;
    // Every name is read both as text and as a number, whatever the file holds for it. The results
    // do not matter, only that the calls return.
    for (const wchar_t* name : {L"ServerPath", L"Log Level", L"", L"RetryCount"}) {
        (void)GetRegKeyValue(HKEY_LOCAL_MACHINE, kKey, name, text);
        (void)ReadRegistryString(HKEY_LOCAL_MACHINE, kKey, name, text);
        (void)GetRegKeyDword(HKEY_LOCAL_MACHINE, kKey, name, number);
    }
    try {
        // The blank and the quotes make the writer deal with characters that are special in such a
        // file. If this write throws, the next one is skipped.
        SetRegKeyValue(HKEY_LOCAL_MACHINE, kKey, L"ServerPath", L"/opt/a \"b\"");
        SetRegKeyDword(HKEY_CURRENT_USER, L"Software\\x", L"RetryCount", 30);
    } catch (const Exception&) {
    }
    return 0;
}
