#pragma once
// The context menus of error-state entries (435) and of the network root
// (388) with their status-bar texts, entered into the console's resources
// on first use.

void RegisterStateListResources();
