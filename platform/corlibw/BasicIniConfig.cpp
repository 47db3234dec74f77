/*
 * Ties the store to a path and leaves the reading and writing of the ini format to the conversion
 * functions; the overloads that take a path remember it first and then run the plain form.
 */
#include "corlibw/BasicIniConfig.h"

#include "corlibw/ConfigConvert.h"
#include "corlibw/Exception.h"

#include <cerrno>

BasicIniConfig::BasicIniConfig() = default;

BasicIniConfig::BasicIniConfig(const std::wstring& path, bool load) : m_path(path) {
    if (load) loadFromFile();
}

BasicIniConfig::~BasicIniConfig() = default;

bool BasicIniConfig::loadFromFile() {
    if (m_path.empty()) {
        clear();
        return false;
    }
    return IniFile2BasicConfig(m_path, *this);
}

bool BasicIniConfig::loadFromFile(const std::wstring& path) {
    // The new path stays set even when the load fails.
    m_path = path;
    return loadFromFile();
}

void BasicIniConfig::saveToFile() const {
    if (m_path.empty()) throw Exception(L"The configuration has no file to be saved to", EINVAL);
    BasicConfig2IniFile(*this, m_path);
}

void BasicIniConfig::saveToFile(const std::wstring& path) {
    m_path = path;
    saveToFile();
}
