// alldown: stops the event manager, the server and the update mirror. Takes no arguments.

#include "CStartStopTool.h"

int main() { return CStartStopTool::AllDown().Run(); }
