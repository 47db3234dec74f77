#pragma once
// The context menus of the events node (323) and of an event (518) with
// their status-bar texts, entered into the console's resources on first
// use.

void RegisterEventResources();
