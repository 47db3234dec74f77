/*
 * Turns the command line into settings: Parse walks the arguments once and overwrites the defaults
 * of the fields that they name. The help texts are fixed strings for the caller to print.
 */
#include "CDsnMakerSettings.h"

#include <cctype>

namespace {
std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}
}  // namespace

void CDsnMakerSettings::Parse(int argc, const char* const* argv) {
    if (argc > 1 && std::string(argv[1]) == "-?") {
        help = true;
        return;
    }
    for (int i = 1; i < argc; ++i) {
        // Only this copy is in lower case; values are taken from argv as typed.
        const std::string option = Lower(argv[i]);
        // This stays null for the switches and for unknown arguments, which therefore never
        // consume the argument after them.
        std::string* field = nullptr;
        if (option == "-n")
            field = &name;
        else if (option == "-h")
            field = &host;
        else if (option == "-u")
            field = &user;
        else if (option == "-p")
            field = &password;
        else if (option == "-d")
            field = &database;
        else if (option == "-o")
            field = &driver;
        else if (option == "-r")
            field = &port;
        else if (option == "-s")
            silent = true;
        else if (option == "-l")
            remove = true;
        if (!field) continue;
        // Advancing i keeps the value from being read as an option in the next round. An empty
        // argument does not begin with "-", so it is taken as an empty value.
        if (i + 1 < argc && argv[i + 1][0] != '-')
            *field = argv[++i];
        else
            field->clear();
    }
}

const char* CDsnMakerSettings::HelpTitle() { return "DsnMaker Help"; }

const char* CDsnMakerSettings::HelpText() {
    return "PARAMETERS:\n \t\t-n : DSN name\n \t\t-h : Host name\n \t\t-u : User name\n \t\t-p : Password\n "
           "\t\t-d : Database name\n \t\t-o : ODBC driver name\n \t\t-r : Port\n \t\t-t : DSN type "
           "(SYSYEM|USER|FILE) (NOT SUPPORTED!)\n \t\t-s : Silent (No ODBC Configure DSN dialog)\n \t\t-l : Delete "
           "DSN\n \t\t-? : Displays help\n \t\t\nUsage:\n \t\tDsnMaker -n <name> -h <host> -u <user> -p <pwd> -d "
           "<database>...";
}
