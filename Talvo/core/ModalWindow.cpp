/*
 * Holds one window pointer for the process, without owning it, and picks a dialog's parent: that
 * window, else the host's main window, else null.
 */
#include "ModalWindow.h"

#include "IConsoleServices.h"

namespace {

void* g_modal = nullptr;

}  // namespace

void SetCurrentModalWnd(void* window) { g_modal = window; }
void* GetCurrentModalWnd() { return g_modal; }
void* GetDialogParentWnd() {
    if (g_modal) return g_modal;
    IConsoleServices* services = GetConsoleServices();
    return services ? services->MainWindow() : nullptr;
}
intptr_t GetDialogParentHwnd() { return reinterpret_cast<intptr_t>(GetDialogParentWnd()); }
