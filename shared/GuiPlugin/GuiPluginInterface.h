#pragma once
// The interface of a product's GUI plug-in: a shared object that exports
// some of the entry points below by their plain names (extern "C"). Server
// and console load it to learn the product's default installation settings,
// its default configuration and its commands, and the console shows its
// dialogs. Every entry point is optional; a host looks each one up by name.
//
// One address space, one run time: containers of the C++ standard library
// and Qt widgets cross the boundary by pointer, so a plug-in is built with
// the same compiler, the same libstdc++ (and its ABI setting, the
// _GLIBCXX_USE_CXX11_ABI of the programs) and the same Qt version as the
// hosts. It links corlibw for CGuiPluginException, which it throws to
// report a failure; the type lives in corlibw alone, so a host catches it by
// type.
//
// Files beside the plug-in: a host opens the plug-in by its absolute path
// and never changes its working directory, so the libraries that the
// plug-in's dependency archive brings are found only through the plug-in's
// RUNPATH "$ORIGIN". Every plug-in of this tree is built with it
// (kv_add_gui_plugin, cmake/KvGuiPlugin.cmake), and without
// STB_GNU_UNIQUE symbols (linked with --no-gnu-unique), so that a replaced file can be
// unloaded and its new version is seen without a restart.
//
// Pairing rules the loader enforces (a plug-in that breaks one is refused):
//   getSetupDefaults exactly with getSetupDialog; getModifyDialog only with
//   getSetupDefaults; getConfigDefaults exactly with getConfigDialog;
//   getCommands exactly with getCommandsDialog; destroy when getSetupDefaults
//   or getConfigDefaults is present; destroyCommands when getCommands is.
//   preparePluginDepends is optional.
//
// Dialogs: the host fills GuiPluginDialogInfo with its defaults (0, 0, true,
// false, false) and calls a dialog export. The plug-in makes the dialog as a
// hidden plain widget without parent, stores it and its callback interface,
// writes its size and flags and answers true (false: it has no such
// dialog). The host reparents the widget into its own window and, when that
// window has closed (or at once when it refused the widget), takes it out
// again and hands both pointers back to destroy or destroyCommands, where
// the plug-in deletes its object. The host never deletes a plug-in object,
// and unloads a plug-in only after every object it returned is destroyed.
// destroy and destroyCommands never throw.

#include "DataTypes/CPluginConfigData.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

// The console's widgets; the server compiles this header without Qt.
class QWidget;

// The parameters of one command: name -> value.
using GuiPluginCommandParameters = std::map<std::wstring, std::wstring>;

// One command of a product: the name the command dialog and the agent
// receive, the label shown, an optional help text; the parameters stay
// empty in a command list.
struct GuiPluginCommand {
    std::wstring name;
    std::wstring label;
    std::wstring help;
    GuiPluginCommandParameters parameters;
};
using GuiPluginCommandList = std::list<GuiPluginCommand>;

// What a plug-in reports about a dialog it made; the host sets the
// defaults before the call.
struct GuiPluginDialogInfo {
    int32_t width = 0;
    int32_t height = 0;
    // The host's window gets a sizing frame, a maximise box and a size grip.
    bool Resizable = true;
    // The configuration sheet shows its check box for the default
    // configuration.
    bool ShowDefaultsCheck = false;
    // The command dialog offers no scheduling.
    bool NoSchedule = false;

    // The flags as one word for the host's windows, Resizable lowest.
    uint32_t PackedFlags() const {
        return (Resizable ? 1U : 0U) | (ShowDefaultsCheck ? 2U : 0U) | (NoSchedule ? 4U : 0U);
    }
};

// A configuration, set-up or modify dialog, as the host talks to it.
class CGuiPluginCallbacks {
public:
    // Loads the controls from the two configurations.
    virtual void setConfiguration(const CPluginConfigData& base, const CPluginConfigData& own) = 0;
    // Validates the controls; when they are valid writes the edited
    // configuration and answers true, else false (the dialog told the user
    // why).
    virtual bool getConfiguration(CPluginConfigData& result) = 0;
    virtual ~CGuiPluginCallbacks() = default;
};

// A command dialog, as the host talks to it.
class CGuiPluginCommandCallbacks {
public:
    // Validates the page; when it is valid writes the command's parameters
    // and answers true, else false.
    virtual bool GetCommandParameters(GuiPluginCommandParameters& parameters) = 0;
    virtual ~CGuiPluginCommandCallbacks() = default;
};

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
// getSetupDialog, getModifyDialog and getConfigDialog: makes the dialog over
// the base (inherited) and own configuration.
typedef bool (*GuiPluginGetDialogFn)(QWidget** dialog, CGuiPluginCallbacks** callbacks, const CPluginConfigData* base,
                                     const CPluginConfigData* own, GuiPluginDialogInfo* info);
// Makes the dialog of one command over its parameters.
typedef bool (*GuiPluginGetCommandsDialogFn)(QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                                             const std::wstring* commandName,
                                             const GuiPluginCommandParameters* parameters, GuiPluginDialogInfo* info);
// Deletes what a dialog export returned.
typedef void (*GuiPluginDestroyFn)(QWidget* dialog, CGuiPluginCallbacks* callbacks);
typedef void (*GuiPluginDestroyCommandsFn)(QWidget* dialog, CGuiPluginCommandCallbacks* callbacks);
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
