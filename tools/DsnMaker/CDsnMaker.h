#pragma once
// The work of DsnMaker: create the system ODBC data source of the settings
// through the ODBC installer of unixODBC (never by writing odbc.ini itself),
// or delete it. Its results are the program's exit codes.

#include "CDriverPrompt.h"
#include "CDsnMakerSettings.h"

#include <string>
#include <utility>
#include <vector>

class CDsnMaker {
public:
    enum ExitCode {
        kDone = 0,             // created, or deleted
        kNoDriver = 1,         // no installed drivers, or the choice was cancelled
        kDeleteFailed = 2,     // deletion failed (also: no such data source)
        kCreateRefused = 3,    // the installer refused to create the data source
        kNoMatchingDriver = 4  // no installed driver matches the wanted name
    };

    using Attributes = std::vector<std::pair<std::string, std::string>>;

    CDsnMaker(const CDsnMakerSettings& settings, CDriverPrompt& prompt) : m_settings(settings), m_prompt(prompt) {}

    // Deletes or creates, as the settings say.
    int Run();

    // The drivers that the installer knows, in its order; false when the
    // list cannot be read.
    static bool InstalledDrivers(std::vector<std::string>& drivers);
    // Picks the driver for a wanted name among the installed ones: the one
    // equal to it (case ignored), else the user's choice among those that
    // contain it (case ignored; all of them for an empty name).
    static int ChooseDriver(const std::vector<std::string>& installed, const std::string& wanted, CDriverPrompt& prompt,
                            std::string& chosen);
    // The keys and values of the data source for a driver (by the families
    // its name names, with case): MySQL, Access, SQLite, PostgreSQL. Other
    // drivers get none. The password is never among them: the data source
    // file may be read by every user, and the event database's connection
    // string carries it.
    static Attributes BuildAttributes(const std::string& driver, const CDsnMakerSettings& settings);

    int Create(const std::string& driver) const;
    int Delete() const;

private:
    const CDsnMakerSettings& m_settings;
    CDriverPrompt& m_prompt;
};
