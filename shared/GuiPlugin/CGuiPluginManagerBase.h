#pragma once
// The registry of GUI plug-ins by product id. It has no lock of its own: the
// owner serialises the calls (the server under its software repository's
// lock). Unknown product ids are no error anywhere: calls answer false,
// removal and unloading do nothing.
//
// A derived manager decides how refusals are reported (the server throws its
// localized messages) and may check more before a file is opened; the base
// throws Exception with plain texts and accepts only files whose signature
// block the build's primary key made.

#include "GuiPlugin/CGuiPlugin.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CGuiPluginManagerBase {
public:
    CGuiPluginManagerBase();
    virtual ~CGuiPluginManagerBase();

    CGuiPluginManagerBase(const CGuiPluginManagerBase&) = delete;
    CGuiPluginManagerBase& operator=(const CGuiPluginManagerBase&) = delete;

    // For an unknown id loads the file and registers it; for a known id does
    // nothing (the path is ignored). A load failure registers nothing and
    // passes on.
    void AddPlugin(uint32_t productId, const std::wstring& path);
    void RemovePlugin(uint32_t productId);
    bool HasPlugin(uint32_t productId) const;
    void UnloadModule(uint32_t productId);
    // Loads the file of a known entry again; a failure leaves it unloaded
    // and passes on.
    void LoadModule(uint32_t productId);

    bool PreparePluginDepends(uint32_t productId, const std::wstring& installerArchive,
                              const std::wstring& dependsArchive);
    bool GetSetupDefaults(uint32_t productId, CPluginConfigData& defaults, bool& hasSetup);
    bool GetConfigDefaults(uint32_t productId, CPluginConfigData& defaults);
    bool GetCommands(uint32_t productId, GuiPluginCommandList& commands);
    // The dialog entry points for the console (see CGuiPlugin): false when
    // the product has no bound plug-in or the plug-in lacks the entry point.
    bool CallSetupDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                         const CPluginConfigData& base, const CPluginConfigData& own, GuiPluginDialogInfo* info);
    bool CallModifyDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                          const CPluginConfigData& base, const CPluginConfigData& own, GuiPluginDialogInfo* info);
    bool CallConfigDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                          const CPluginConfigData& base, const CPluginConfigData& own, GuiPluginDialogInfo* info);
    bool CallCommandsDialog(uint32_t productId, QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                            const std::wstring& commandName, const GuiPluginCommandParameters& parameters,
                            GuiPluginDialogInfo* info);
    bool CallDestroy(uint32_t productId, QWidget* dialog, CGuiPluginCallbacks* callbacks);
    bool CallDestroyCommands(uint32_t productId, QWidget* dialog, CGuiPluginCommandCallbacks* callbacks);
    // Whether the product's bound plug-in offers the entry point.
    bool HasEntryPoint(uint32_t productId, GuiPluginExport which) const;

    // Empty for an unknown id.
    std::wstring GetPluginDigest(uint32_t productId) const;
    // False, out untouched, for an unknown id.
    bool QueryPluginPath(uint32_t productId, std::wstring& path) const;
    void DeleteAll();

    // ---- how loading checks and refuses (called by CGuiPlugin) ----

    // Throws through RefuseLoad unless the file may be opened. The base
    // accepts a regular file with a valid signature block of the primary key.
    virtual void CheckFile(const std::wstring& path) const;
    // The file could not be loaded (or was refused before it was opened).
    [[noreturn]] virtual void RefuseLoad(const std::wstring& path, const std::wstring& reason) const;
    // A pairing rule does not hold: first is present without second, or the
    // other way round.
    [[noreturn]] virtual void RefusePairing(const std::wstring& path, const wchar_t* first,
                                            const wchar_t* second) const;
    // An entry point that the others need is missing.
    [[noreturn]] virtual void RefuseMissing(const std::wstring& path, const wchar_t* name) const;

protected:
    CGuiPlugin* Find(uint32_t productId) const;

private:
    std::map<uint32_t, std::unique_ptr<CGuiPlugin>> m_plugins;
};

// The text of a result of the signature verifier (CFileSignature codes).
std::wstring DescribeSignatureResult(int32_t code);
