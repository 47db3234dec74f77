/*
 * Creates or deletes one system ODBC data source through the installer's calls and gives the
 * outcome as an exit code. Run decides the path: a deletion goes straight to Delete, while a
 * creation reads the installed drivers, settles on one of them with ChooseDriver and hands its
 * name to Create. Create takes the keys from BuildAttributes and checks every text before the
 * first write. Create and Delete each hold a SystemMode while they look up or change data sources,
 * so both work on the system's odbc.ini.
 */
#include "CDsnMaker.h"

#include <odbcinst.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace {
std::string Lower(const std::string& text) {
    std::string lower = text;
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Text that one line of odbc.ini can carry.
bool IsStorable(const std::string& text) {
    // A line break in a value would start a new line of the file, even a new section. Bytes from
    // 0x80 up pass, so UTF-8 text is accepted. Empty text passes too, which is why Create tests
    // the name for that itself.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// The system data sources (not the user's) are the installer's target while
// an object of this lives.
class SystemMode {
public:
    SystemMode() { SQLSetConfigMode(ODBC_SYSTEM_DSN); }
    // This sets a fixed mode, not the one found before, so these objects must not be nested: the
    // end of the inner one would lift the mode for the outer.
    ~SystemMode() { SQLSetConfigMode(ODBC_BOTH_DSN); }
};

bool DataSourceExists(const std::string& name) {
    std::vector<char> buffer(65536);
    int length =
        SQLGetPrivateProfileString(nullptr, nullptr, "", buffer.data(), static_cast<int>(buffer.size()), "odbc.ini");
    if (length <= 0) return false;
    const std::string wanted = Lower(name);
    // With no section named, the buffer holds the section names one after another, each ended by a
    // zero byte, and an empty name ends the list.
    for (const char* section = buffer.data(); *section && section < buffer.data() + buffer.size();
         section += strlen(section) + 1) {
        // The excluded section is the index of the data sources, not a data source itself.
        if (Lower(section) == wanted && wanted != "odbc data sources") return true;
    }
    return false;
}
}  // namespace

bool CDsnMaker::InstalledDrivers(std::vector<std::string>& drivers) {
    drivers.clear();
    // The installer takes the size as a 16-bit WORD: 65535 is the largest that fits, and 65536
    // would become 0.
    std::vector<char> buffer(65535);
    WORD length = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), static_cast<WORD>(buffer.size()), &length)) return false;
    const char* end = buffer.data() + std::min<size_t>(length, buffer.size());
    for (const char* name = buffer.data(); name < end && *name; name += strlen(name) + 1) drivers.emplace_back(name);
    return true;
}

int CDsnMaker::ChooseDriver(const std::vector<std::string>& installed, const std::string& wanted, CDriverPrompt& prompt,
                            std::string& chosen) {
    if (installed.empty()) return kNoDriver;
    const std::string lowerWanted = Lower(wanted);
    // The size of the list stands for "not found". An empty wanted name is found in every string,
    // so first is then 0.
    size_t first = installed.size();
    for (size_t i = 0; i < installed.size(); ++i) {
        if (Lower(installed[i]).find(lowerWanted) != std::string::npos) {
            first = i;
            break;
        }
    }
    if (first == installed.size()) return kNoMatchingDriver;
    if (!wanted.empty()) {
        // An equal name also contains the wanted one, so none can stand before first. With SQLite
        // and SQLite3 installed, "sqlite" takes SQLite here without asking.
        for (size_t i = first; i < installed.size(); ++i) {
            if (Lower(installed[i]) == lowerWanted) {
                chosen = installed[i];
                return kDone;
            }
        }
    }
    // The choice: every name that holds the wanted one, each put at the top
    // of the list, so the list shows them last found first.
    std::vector<std::string> choices;
    for (size_t i = first; i < installed.size(); ++i)
        if (Lower(installed[i]).find(lowerWanted) != std::string::npos) choices.insert(choices.begin(), installed[i]);
    size_t index = 0;
    // An index outside the list counts as a cancelled choice, and chosen keeps its old value.
    if (!prompt.Choose(choices, index) || index >= choices.size()) return kNoDriver;
    chosen = choices[index];
    return kDone;
}

CDsnMaker::Attributes CDsnMaker::BuildAttributes(const std::string& driver, const CDsnMakerSettings& settings) {
    Attributes attributes;
    auto add = [&attributes](const char* key, const std::string& value) {
        // A setting left empty gives no key at all, rather than a key with an empty value.
        if (!value.empty()) attributes.emplace_back(key, value);
    };
    if (Contains(driver, "MySQL")) {
        add("DESCRIPTION", settings.description);
        add("SERVER", settings.host);
        add("USER", settings.user);
        add("DATABASE", settings.database);
        add("PORT", settings.port);
        add("OPTION", "3");
    } else if (Contains(driver, "Access")) {
        add("DESCRIPTION", settings.description);
        add("UID", settings.user);
        add("DBQ", settings.database);
    } else if (Contains(driver, "SQLite")) {
        add("Description", settings.description);
        // The database is a file: a relative name means one in the directory
        // DsnMaker runs in, not in that of each program that connects later.
        std::string file = settings.database;
        // Run in /data, "ev_host" becomes "/data/ev_host". An empty name stays empty, so add drops
        // it, and the name stays relative if getcwd fails.
        if (!file.empty() && file[0] != '/') {
            char cwd[4096];
            if (getcwd(cwd, sizeof(cwd))) file = std::string(cwd) + "/" + file;
        }
        add("Database", file);
    } else if (Contains(driver, "PostgreSQL")) {
        add("Description", settings.description);
        add("Servername", settings.host);
        add("Port", settings.port);
        add("Username", settings.user);
        add("Database", settings.database);
    }
    return attributes;
}

int CDsnMaker::Create(const std::string& driver) const {
    const std::string& name = m_settings.name;
    if (name.empty() || !SQLValidDSN(name.c_str()) || !IsStorable(name)) return kCreateRefused;
    const Attributes attributes = BuildAttributes(driver, m_settings);
    // All values are checked before anything is written, so a refusal here leaves odbc.ini as it
    // was.
    for (const auto& [key, value] : attributes)
        if (!IsStorable(value)) return kCreateRefused;

    SystemMode mode;
    if (!SQLWriteDSNToIni(name.c_str(), driver.c_str())) return kCreateRefused;
    for (const auto& [key, value] : attributes) {
        if (!SQLWritePrivateProfileString(name.c_str(), key.c_str(), value.c_str(), "odbc.ini")) {
            // No half-made data source stays behind.
            SQLRemoveDSNFromIni(name.c_str());
            return kCreateRefused;
        }
    }
    return kDone;
}

int CDsnMaker::Delete() const {
    const std::string& name = m_settings.name;
    if (name.empty()) return kDeleteFailed;
    SystemMode mode;
    // The lookup beforehand tells a missing data source from a deleted one, and the one at the end
    // confirms the removal instead of relying on the installer's answer.
    if (!DataSourceExists(name)) return kDeleteFailed;
    if (!SQLRemoveDSNFromIni(name.c_str())) return kDeleteFailed;
    return DataSourceExists(name) ? kDeleteFailed : kDone;
}

int CDsnMaker::Run() {
    // Deleting comes before the driver list is read, so it works with no driver installed.
    if (m_settings.remove) return Delete();
    std::vector<std::string> installed;
    if (!InstalledDrivers(installed) || installed.empty()) return kNoDriver;
    std::string driver;
    int result = ChooseDriver(installed, m_settings.driver, m_prompt, driver);
    if (result != kDone) return result;
    return Create(driver);
}
