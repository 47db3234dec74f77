#pragma once
// One GUI plug-in bound from its file. It loads at construction: the file's
// signature is checked first (a refused file is never opened, so none of its
// code runs), then it is opened by its full path with RTLD_NOW | RTLD_LOCAL
// (its own libraries come from its RUNPATH, such as $ORIGIN; the working
// directory is never changed), its entry points are looked up and the
// pairing rules checked. Failures are reported through the owning manager,
// which throws.

#include "GuiPlugin/GuiPluginInterface.h"

#include <array>
#include <string>

class CGuiPluginManagerBase;

class CGuiPlugin {
public:
    CGuiPlugin(const std::wstring& path, const CGuiPluginManagerBase& owner);
    ~CGuiPlugin();

    CGuiPlugin(const CGuiPlugin&) = delete;
    CGuiPlugin& operator=(const CGuiPlugin&) = delete;

    // Loads the file again (the same checks); on failure it stays unloaded.
    void Load();
    // Releases the module and clears the entry points.
    void Unload();
    bool IsLoaded() const { return m_module != nullptr; }

    // False, without a call, when the entry point is not there; else its
    // result. A CGuiPluginException of the plug-in arrives as Exception with
    // its text and code -1.
    bool CallPreparePluginDepends(const std::wstring& installerArchive, const std::wstring& dependsArchive) const;
    bool CallGetSetupDefaults(CPluginConfigData& defaults, bool& hasSetup) const;
    bool CallGetConfigDefaults(CPluginConfigData& defaults) const;
    bool CallGetCommands(GuiPluginCommandList& commands) const;
    // The dialog entry points (the console's): false, without a call, when
    // the plug-in lacks the entry point, else its result. What the plug-in
    // throws passes on unchanged (a CGuiPluginException as itself).
    // which is kGuiGetSetupDialog, kGuiGetModifyDialog or kGuiGetConfigDialog.
    bool CallGetDialog(GuiPluginExport which, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                       const CPluginConfigData& base, const CPluginConfigData& own, GuiPluginDialogInfo* info) const;
    bool CallGetCommandsDialog(QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                               const std::wstring& commandName, const GuiPluginCommandParameters& parameters,
                               GuiPluginDialogInfo* info) const;
    bool CallDestroy(QWidget* dialog, CGuiPluginCallbacks* callbacks) const;
    bool CallDestroyCommands(QWidget* dialog, CGuiPluginCommandCallbacks* callbacks) const;

    const std::wstring& GetPath() const { return m_path; }
    // The MD5 of the file as 32 lower-case hexadecimal digits; empty when the
    // file cannot be read.
    std::wstring GetDigestText() const;
    // The address of an entry point, null when the plug-in lacks it (the
    // console calls the dialog entry points through it).
    void* GetEntryPoint(GuiPluginExport which) const { return m_entries[which]; }

private:
    std::wstring m_path;
    const CGuiPluginManagerBase& m_owner;
    void* m_module = nullptr;
    std::array<void*, kGuiExportCount> m_entries{};
};

// The MD5 of a file as 32 lower-case hexadecimal digits; empty when it
// cannot be read.
std::wstring GuiPluginFileDigest(const std::wstring& path);
