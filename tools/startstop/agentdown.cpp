// agentdown: stops the agent. Takes no arguments.

#include "CStartStopTool.h"

int main() { return CStartStopTool::AgentDown().Run(); }
