#pragma once
// An in-memory configuration store: named sections of key/value texts, kept
// in the order in which they were first set or read. Section and key names
// compare without regard to case and keep their first spelling. A section
// and subsection pair addresses the section named "section.subsection".
//
// Every operation takes the store's own re-entrant lock; a caller that needs
// several operations to appear as one (clear and refill) holds get_lock()
// around them.

#include "corlibw/CriticalSection.h"

#include <string>
#include <utility>
#include <vector>

class BasicConfig {
public:
    using KeyValue = std::pair<std::wstring, std::wstring>;
    struct Section {
        std::wstring name;
        std::vector<KeyValue> keys;
    };
    using Sections = std::vector<Section>;

    BasicConfig();
    BasicConfig(const BasicConfig& other);
    BasicConfig& operator=(const BasicConfig& other);
    virtual ~BasicConfig();

    // The value, or "" when the section or key is absent. Never fails.
    std::wstring find_value(const std::wstring& section, const std::wstring& key) const;
    std::wstring find_value(const std::wstring& section, const std::wstring& subsection, const std::wstring& key) const;
    // Sets a value, creating the section and the key when they are missing.
    void manual_set(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    void manual_set(const std::wstring& section, const std::wstring& subsection, const std::wstring& key,
                    const std::wstring& value);
    // Adds an empty section unless it exists.
    void add_section(const std::wstring& section);

    std::vector<std::wstring> get_section_names() const;
    // The key names of a section in order (empty when the section is absent).
    std::vector<std::wstring> get_key_names(const std::wstring& section) const;
    bool has_section(const std::wstring& section) const;
    bool has_key(const std::wstring& section, const std::wstring& key) const;
    // True when the key was there.
    bool remove_key(const std::wstring& section, const std::wstring& key);
    // True when the section was there.
    bool remove_section(const std::wstring& section);
    void clear();
    bool empty() const;

    // A copy of the whole content in order.
    Sections getConfig() const;

    CriticalSection& get_lock() const { return m_lock; }

private:
    Section* FindSection(const std::wstring& section);
    const Section* FindSection(const std::wstring& section) const;

    mutable CriticalSection m_lock;
    Sections m_sections;
};
