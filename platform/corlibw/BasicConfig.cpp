/*
 * Keeps sections and their keys in plain vectors, so order is preserved and a lookup is a linear
 * scan that ignores case. The public operations take m_lock and then go through FindSection or
 * scan the vectors themselves; results leave as copies, so they stay valid after the lock is
 * released. The overloads with a subsection only build the joined name and hand over to the
 * two-part form, which does the locking.
 */
#include "corlibw/BasicConfig.h"

#include "corlibw/StringUtils.h"

#include <algorithm>

namespace {

// The pair "a" and "b" becomes "a.b", the same section a caller reaches by passing "a.b" directly.
std::wstring Join(const std::wstring& section, const std::wstring& subsection) { return section + L"." + subsection; }

}  // namespace

BasicConfig::BasicConfig() = default;

// Only the content is copied, under the other store's lock; the new store starts with a lock of
// its own.
BasicConfig::BasicConfig(const BasicConfig& other) : m_sections(other.getConfig()) {}

// The two locks are taken one after the other, so two threads assigning a = b and b = a cannot
// block each other. The swap-in under m_lock is a move, which keeps that hold short.
BasicConfig& BasicConfig::operator=(const BasicConfig& other) {
    if (this == &other) return *this;
    Sections copy = other.getConfig();  // under the other store's lock only
    CriticalSectionLock hold(m_lock);
    m_sections = std::move(copy);
    return *this;
}

BasicConfig::~BasicConfig() = default;

// The caller must hold m_lock. The pointer goes straight into m_sections, so it is good only until
// a section is added or removed or the lock is released.
BasicConfig::Section* BasicConfig::FindSection(const std::wstring& section) {
    for (Section& s : m_sections) {
        if (EqualsNoCase(s.name, section)) return &s;
    }
    return nullptr;
}

const BasicConfig::Section* BasicConfig::FindSection(const std::wstring& section) const {
    // The cast is sound because the other overload only reads.
    return const_cast<BasicConfig*>(this)->FindSection(section);
}

std::wstring BasicConfig::find_value(const std::wstring& section, const std::wstring& key) const {
    CriticalSectionLock hold(m_lock);
    if (const Section* s = FindSection(section)) {
        for (const KeyValue& kv : s->keys) {
            if (EqualsNoCase(kv.first, key)) return kv.second;
        }
    }
    return std::wstring();
}

std::wstring BasicConfig::find_value(const std::wstring& section, const std::wstring& subsection,
                                     const std::wstring& key) const {
    return find_value(Join(section, subsection), key);
}

void BasicConfig::manual_set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    CriticalSectionLock hold(m_lock);
    Section* s = FindSection(section);
    if (!s) {
        // Must come before the key scan: push_back may move the sections, so s is taken from the
        // vector afterwards.
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    for (KeyValue& kv : s->keys) {
        if (EqualsNoCase(kv.first, key)) {
            // Only the value changes: after "Port" was set, setting "PORT" keeps the name "Port"
            // and its place in the order.
            kv.second = value;
            return;
        }
    }
    s->keys.emplace_back(key, value);
}

void BasicConfig::manual_set(const std::wstring& section, const std::wstring& subsection, const std::wstring& key,
                             const std::wstring& value) {
    manual_set(Join(section, subsection), key, value);
}

void BasicConfig::add_section(const std::wstring& section) {
    CriticalSectionLock hold(m_lock);
    if (!FindSection(section)) m_sections.push_back(Section{section, {}});
}

std::vector<std::wstring> BasicConfig::get_section_names() const {
    CriticalSectionLock hold(m_lock);
    std::vector<std::wstring> names;
    names.reserve(m_sections.size());
    for (const Section& s : m_sections) names.push_back(s.name);
    return names;
}

std::vector<std::wstring> BasicConfig::get_key_names(const std::wstring& section) const {
    CriticalSectionLock hold(m_lock);
    std::vector<std::wstring> names;
    if (const Section* s = FindSection(section)) {
        names.reserve(s->keys.size());
        for (const KeyValue& kv : s->keys) names.push_back(kv.first);
    }
    return names;
}

bool BasicConfig::has_section(const std::wstring& section) const {
    CriticalSectionLock hold(m_lock);
    return FindSection(section) != nullptr;
}

bool BasicConfig::has_key(const std::wstring& section, const std::wstring& key) const {
    CriticalSectionLock hold(m_lock);
    if (const Section* s = FindSection(section)) {
        for (const KeyValue& kv : s->keys) {
            if (EqualsNoCase(kv.first, key)) return true;
        }
    }
    return false;
}

bool BasicConfig::remove_key(const std::wstring& section, const std::wstring& key) {
    CriticalSectionLock hold(m_lock);
    Section* s = FindSection(section);
    if (!s) return false;
    auto it =
        std::find_if(s->keys.begin(), s->keys.end(), [&](const KeyValue& kv) { return EqualsNoCase(kv.first, key); });
    if (it == s->keys.end()) return false;
    // Removing the last key leaves the section in place, empty; remove_section is what drops it.
    s->keys.erase(it);
    return true;
}

bool BasicConfig::remove_section(const std::wstring& section) {
    CriticalSectionLock hold(m_lock);
    auto it = std::find_if(m_sections.begin(), m_sections.end(),
                           [&](const Section& s) { return EqualsNoCase(s.name, section); });
    if (it == m_sections.end()) return false;
    m_sections.erase(it);
    return true;
}

void BasicConfig::clear() {
    CriticalSectionLock hold(m_lock);
    m_sections.clear();
}

bool BasicConfig::empty() const {
    CriticalSectionLock hold(m_lock);
    return m_sections.empty();
}

BasicConfig::Sections BasicConfig::getConfig() const {
    CriticalSectionLock hold(m_lock);
    return m_sections;
}
