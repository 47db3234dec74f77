/*
 * Carries sections and keys between a configuration store and an ini file, in both directions. The
 * overloads that take a path load the file and leave the work to those that take an IniFile.
 * Towards the file, entries are removed first and then written, both from one copy of the store.
 */
#include "corlibw/ConfigConvert.h"

#include "corlibw/Exception.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringUtils.h"

void IniFile2BasicConfig(const IniFile& ini, BasicConfig& config) {
    // Holding the lock from the clear to the last key keeps other threads that take it from
    // meeting a half-filled store.
    CriticalSectionLock hold(config.get_lock());
    config.clear();
    for (const std::wstring& section : ini.GetSectionNames()) {
        config.add_section(section);
        for (const auto& kv : ini.GetSection(section)) config.manual_set(section, kv.first, kv.second);
    }
}

bool IniFile2BasicConfig(const std::wstring& path, BasicConfig& config) {
    IniFile ini;
    bool loaded = false;
    try {
        loaded = ini.Load(path);
    } catch (const Exception&) {
        // A load that failed midway may have left some content behind; a fresh object makes sure
        // the store ends up empty.
        ini = IniFile();
    }
    IniFile2BasicConfig(ini, config);
    return loaded;
}

void BasicConfig2IniFile(const BasicConfig& config, IniFile& ini) {
    const BasicConfig::Sections sections = config.getConfig();
    auto findSection = [&](const std::wstring& name) -> const BasicConfig::Section* {
        for (const auto& s : sections) {
            // Names match without regard to case, so a file section "Main" stays when the store
            // calls it "main".
            if (EqualsNoCase(s.name, name)) return &s;
        }
        return nullptr;
    };
    // Drop what the store no longer holds.
    for (const std::wstring& name : ini.GetSectionNames()) {
        const BasicConfig::Section* s = findSection(name);
        if (!s) {
            ini.DeleteSection(name);
            continue;
        }
        for (const std::wstring& key : ini.GetKeyNames(name)) {
            bool kept = false;
            for (const auto& kv : s->keys) kept = kept || EqualsNoCase(kv.first, key);
            if (!kept) ini.DeleteKey(name, key);
        }
    }
    // Write what changed or is new; equal values leave their lines untouched.
    for (const auto& s : sections) {
        ini.AddSection(s.name);
        for (const auto& kv : s.keys) ini.WriteString(s.name, kv.first, kv.second);
    }
}

void BasicConfig2IniFile(const BasicConfig& config, const std::wstring& path) {
    IniFile ini;
    // An exception here or in the conversion leaves before Save is reached.
    ini.Load(path);
    BasicConfig2IniFile(config, ini);
    ini.Save(path);
}
