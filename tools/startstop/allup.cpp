// allup: starts the event manager, the server and the update mirror unless they run. Takes no arguments.

#include "CStartStopTool.h"

int main() { return CStartStopTool::AllUp().Run(); }
