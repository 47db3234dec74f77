#pragma once
// The UTF-16 form of product configurations, commands and the pending
// operations that an agent fetches in pull mode: the same fields as their wire
// records (Configuration, Section, Parameter, Command, CommandParam,
// PendingOpInfo), with wide texts. The server and the agent both keep them;
// ConfigurationConversions.h converts them to and from the wire.
//
// A configuration holds its sections and a section its parameters in order;
// a command holds its parameters as an ordered list of name/value pairs.

#include <cstdint>
#include <string>
#include <vector>

// One parameter of a configuration section. A new one is a read-write text
// parameter without id and without limits.
struct ConfigurationParameterRecord {
    uint32_t id = 0xFFFFFFFFu;
    int32_t type = 0;  // a parameter-type value (0: MP-STRING)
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
    bool operator==(const ConfigurationParameterRecord&) const = default;
};

struct ConfigurationSectionRecord {
    std::vector<ConfigurationParameterRecord> parameters;
    std::wstring name;
    std::wstring label;
    std::wstring help;
    std::wstring profileLabel;
    bool operator==(const ConfigurationSectionRecord&) const = default;
};

struct ConfigurationRecord {
    std::vector<ConfigurationSectionRecord> sections;
    std::wstring name;
    int32_t flags = 0;  // a configuration-flags value
    bool operator==(const ConfigurationRecord&) const = default;
};

// One parameter of a command; the server keeps a product's profile (name,
// label) in the same form.
struct CommandParameterRecord {
    std::wstring name;
    std::wstring value;
    bool operator==(const CommandParameterRecord&) const = default;
};

// A command for a product; the agent's scheduled tasks and the server's
// tasks hold their command in this form.
struct CommandRecord {
    std::wstring name;
    std::vector<CommandParameterRecord> parameters;
    bool operator==(const CommandRecord&) const = default;
};

// An operation that the server keeps for an agent in pull mode.
struct PendingOpRecord {
    int32_t type = 0;  // a PendingOperationType value (0: none)
    uint32_t productid = 0;
    ConfigurationRecord setupData;
    ConfigurationRecord configData;
    CommandRecord commandData;
    std::wstring updateUrl;
    uint32_t pendingOpID = 0;
    std::vector<std::wstring> fileList;
    std::wstring fileName;
    std::wstring fileParams;
    bool operator==(const PendingOpRecord&) const = default;
};
