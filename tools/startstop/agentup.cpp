// agentup: starts the agent unless it runs. Takes no arguments.

#include "CStartStopTool.h"

int main() { return CStartStopTool::AgentUp().Run(); }
