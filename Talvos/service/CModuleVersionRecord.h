#pragma once
// The version record of one module file, as the server reports its own
// modules (the fields of the wire record VersionInfo): the module's file
// name, its version and details texts ("-" when they cannot be read), and
// the product identifier, all bits set for no product.

#include <cstdint>
#include <string>

struct CModuleVersionRecord {
    std::wstring componentName;
    std::wstring version;
    std::wstring details;
    uint32_t progid = 0xFFFFFFFFu;
};
