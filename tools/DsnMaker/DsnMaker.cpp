// DsnMaker: creates (or with -l deletes) the system ODBC data source of the
// event database. The exit code tells what happened (see CDsnMaker).

#include "CDriverPrompt.h"
#include "CDsnMaker.h"
#include "CDsnMakerSettings.h"

#include <cstdio>

int main(int argc, char** argv) {
    CDsnMakerSettings settings;
    settings.Parse(argc, argv);
    if (settings.help) {
        // The help is all that a run with -? does.
        printf("%s\n\n%s\n", CDsnMakerSettings::HelpTitle(), CDsnMakerSettings::HelpText());
        return CDsnMaker::kDone;
    }
    CDriverPrompt prompt;
    return CDsnMaker(settings, prompt).Run();
}
