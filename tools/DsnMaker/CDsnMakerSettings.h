#pragma once
// The settings of one DsnMaker run, with their defaults, and the command
// line that changes them (options compared without regard to case):
//   -n name  -h host  -u user  -p password  -d database  -o driver  -r port
//   -s  silent (no configuration dialog of the driver)
//   -l  delete the data source instead of creating it
//   -?  as the first argument: the help, and nothing else
// An option that takes a value and is followed by nothing, or by an
// argument beginning with "-", empties its field, and that argument is read
// as an option. Any other argument (-t among them) is passed over.

#include <string>

class CDsnMakerSettings {
public:
    std::string name = "ev_host";
    std::string description = "This is the DSN for the Kestova Event Manager";
    std::string host;
    std::string user = "ev_host";
    std::string password = "kd_tpw";
    std::string database = "ev_host";
    std::string driver;
    std::string port;
    bool silent = false;
    bool remove = false;
    bool help = false;

    // Takes the command line (argv[0] is the program).
    void Parse(int argc, const char* const* argv);

    static const char* HelpTitle();
    static const char* HelpText();
};
