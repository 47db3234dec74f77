#pragma once
// The interface of a product's GUI plug-in: a shared object that exports
// some of the entry points below by their plain names (extern "C"). Server
// and console load it to learn the product's default installation settings,
// its default configuration and its commands, and the console shows its
// dialogs. Containers of the C++ runtime cross the boundary by pointer, so a
// plug-in is built with the same compiler and standard library as the
// programs, and links corlibw for CGuiPluginException, which it throws to
// report a failure.
//
// Pairing rules the loader enforces (a plug-in that breaks one is refused):
//   getSetupDefaults exactly with getSetupDialog; getModifyDialog only with
//   getSetupDefaults; getConfigDefaults exactly with getConfigDialog;
//   getCommands exactly with getCommandsDialog; destroy when getSetupDefaults
//   or getConfigDefaults is present; destroyCommands when getCommands is.
//   preparePluginDepends is optional.

#include "DataTypes/CPluginConfigData.h"

#include <list>
#include <string>

// One command of a product.
struct GuiPluginCommand {
    std::wstring name;
    std::wstring label;
    std::wstring help;
};
using GuiPluginCommandList = std::list<GuiPluginCommand>;

extern "C" {
// Writes the archive of the files that the product's console dialogs need
// to dependsArchivePath; true when it was written.
typedef bool (*GuiPluginPreparePluginDependsFn)(const wchar_t* installerArchivePath, const wchar_t* dependsArchivePath);
// Fills the default installation settings; *hasSetup tells whether the
// product has installation settings at all.
typedef bool (*GuiPluginGetSetupDefaultsFn)(CPluginConfigData* defaults, bool* hasSetup);
// Fills the default configuration.
typedef bool (*GuiPluginGetConfigDefaultsFn)(CPluginConfigData* defaults);
// Appends the product's commands.
typedef bool (*GuiPluginGetCommandsFn)(GuiPluginCommandList* commands);
}

// The entry points in their fixed order.
enum GuiPluginExport {
    kGuiPreparePluginDepends = 0,
    kGuiGetSetupDefaults,
    kGuiGetConfigDefaults,
    kGuiGetCommands,
    kGuiGetSetupDialog,
    kGuiGetModifyDialog,
    kGuiGetConfigDialog,
    kGuiGetCommandsDialog,
    kGuiDestroy,
    kGuiDestroyCommands,
    kGuiExportCount
};

// The exported name of an entry point.
const char* GetGuiPluginExportName(GuiPluginExport which);
