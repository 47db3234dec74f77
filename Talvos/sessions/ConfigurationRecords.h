#pragma once
// The server's own form of product configurations and commands: the same
// fields as their wire records, with UTF-16 texts. A configuration holds its
// sections and a section its parameters in order; a command holds its
// parameters as an ordered list of name/value pairs.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// One configuration parameter. A new one is a read-write text parameter
// without id and without limits.
struct ParameterRecord {
    uint32_t id = 0xFFFFFFFFu;
    int32_t type = 0;   // a parameter-type value (0: MP-STRING)
    std::wstring name;
    std::wstring label;
    std::wstring value;
    std::wstring help;
    std::wstring err;
    int32_t flags = 1;  // a parameter-flags value (1: READ-WRITE)
    uint32_t x = 0;     // position in the settings page
    uint32_t y = 0;
    std::wstring listelements;
    uint32_t minVal = 0xFFFFFFFFu;
    uint32_t maxVal = 0xFFFFFFFFu;
    std::wstring validation;
    std::wstring subsection;
    bool operator==(const ParameterRecord&) const = default;
};

struct SectionRecord {
    std::vector<ParameterRecord> parameters;
    std::wstring name;
    std::wstring label;
    std::wstring help;
    std::wstring profileLabel;
    bool operator==(const SectionRecord&) const = default;
};

struct ConfigurationRecord {
    std::vector<SectionRecord> sections;
    std::wstring name;
    int32_t flags = 0;  // a configuration-flags value
    bool operator==(const ConfigurationRecord&) const = default;
};

// One parameter of a command; a product's profile (name, label) is kept in
// the same form.
struct CommandParameterRecord {
    std::wstring name;
    std::wstring value;
    bool operator==(const CommandParameterRecord&) const = default;
};

using CommandParameterList = std::list<CommandParameterRecord>;

struct CommandRecord {
    std::wstring name;
    CommandParameterList parameters;
    bool operator==(const CommandRecord&) const = default;
};
