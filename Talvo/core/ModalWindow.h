#pragma once
// The owner of the console's dialogs and message boxes: the window that a
// running modal dialog or sheet registered, else the console's main window.
// Used on the user-interface thread.

#include <cstdint>

// Records the window (null: none) as the current modal window.
void SetCurrentModalWnd(void* window);
void* GetCurrentModalWnd();
// The current modal window when one is registered, else the host's main
// window (null without one).
void* GetDialogParentWnd();
intptr_t GetDialogParentHwnd();
