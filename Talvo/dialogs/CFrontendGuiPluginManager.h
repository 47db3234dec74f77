#pragma once
// The console's host of the products' GUI plug-ins. It keeps a copy of
// every product's plug-in under the console's data directory,
//     GuiPlugins/<product id>/GuiPlugin.dll          the plug-in (an ELF object)
//     GuiPlugins/<product id>/GuiPluginDepends.zip   its dependency archive
//     GuiPlugins/<product id>/<entry name>           the archive's files, flat
// brings both up to date with the server before every dialog request, binds
// the plug-in (loader of shared/GuiPlugin) and guards every call into it, so
// that a faulty plug-in gives a message box and not a broken console.
//
// Downloaded code runs only when it verifies: the plug-in before every bind
// (the loader's check, the start-up scan included), a downloaded plug-in
// before it replaces the bound one (a refused download is removed and the
// old binding stays), and every ELF object unpacked from the archive before
// the plug-in is bound again (a refused object is removed and the plug-in
// stays unbound). There is no switch that turns the check off.
//
// Everything runs on the console's user-interface thread.

#include "GuiPlugin/CGuiPluginManagerBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CServerConnection;
class QWidget;

class CFrontendGuiPluginManager : public CGuiPluginManagerBase {
public:
    static constexpr const wchar_t* kPluginFileName = L"GuiPlugin.dll";
    static constexpr const wchar_t* kDependsFileName = L"GuiPluginDepends.zip";

    // The connection is not owned (may be null: nothing is downloaded).
    // Binds the plug-ins found on disk.
    explicit CFrontendGuiPluginManager(CServerConnection* connection);
    ~CFrontendGuiPluginManager() override;

    // The directory of the products' plug-ins with a trailing "/"; empty
    // when the console has no data directory.
    static std::wstring GetGuiPluginsPath();

    // Binds every GuiPlugins/<id>/GuiPlugin.dll that verifies and loads; a
    // refused one is logged and that product stays without plug-in.
    void LoadInstalledPlugins();
    // Brings the product's plug-in and archive up to date with the server
    // and (re)binds the plug-in. True unless it throws (Exception with the
    // text of 7465 to 7467).
    bool UpdatePlugin(uint32_t productId);
    // Unpacks the archive flat into its own directory (see above). Entries
    // with a directory name, names that flatten to "", "." or "..", absolute
    // names and the host's own file names are skipped and logged. Throws
    // Exception when the archive cannot be read (entries written stay).
    // Answers the refused ELF objects (removed again) as "path: outcome".
    std::vector<std::wstring> ExtractPluginDepends(const std::wstring& archivePath);

    // Dialog requests: UpdatePlugin, the plug-in's export, the window check.
    // True only when all three succeed; every failure is shown in a box.
    bool GetSetupDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                        const CPluginConfigData& base, const CPluginConfigData& own, GuiPluginDialogInfo* info);
    bool GetModifyDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                         const CPluginConfigData& base, const CPluginConfigData& own, GuiPluginDialogInfo* info);
    bool GetConfigDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                         const CPluginConfigData& base, const CPluginConfigData& own, GuiPluginDialogInfo* info);
    bool GetCommandsDialog(uint32_t productId, QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                           const std::wstring& commandName, const GuiPluginCommandParameters& parameters,
                           GuiPluginDialogInfo* info);

    // Hands a dialog back to the plug-in (the widget is taken out of any
    // parent first); false when the plug-in or the export is missing or it
    // threw (shown).
    bool DestroyPluginDialog(uint32_t productId, QWidget* dialog, CGuiPluginCallbacks* callbacks);
    bool DestroyPluginCommandsDialog(uint32_t productId, QWidget* dialog, CGuiPluginCommandCallbacks* callbacks);

    // The window check; a refused dialog is destroyed and the reason shown.
    bool CheckPluginDialog(uint32_t productId, QWidget* dialog, CGuiPluginCallbacks* callbacks);
    bool CheckPluginCommandsDialog(uint32_t productId, QWidget* dialog, CGuiPluginCommandCallbacks* callbacks);
    // Throws Exception with 7470 (no widget), 7471 (shown) or 7472 (it has a
    // parent, or is neither a plain widget nor a plain window: a dialog,
    // tool window or popup); returns for a hidden plain parentless widget.
    static void CheckPluginWindow(QWidget* dialog);

    // The digests the console holds (empty when not known yet).
    std::wstring GetStoredPluginDigest(uint32_t productId) const;
    std::wstring GetStoredDependsDigest(uint32_t productId) const;

    // The loader's refusals with the console's texts.
    [[noreturn]] void RefuseLoad(const std::wstring& path, const std::wstring& reason) const override;
    [[noreturn]] void RefusePairing(const std::wstring& path, const wchar_t* first,
                                    const wchar_t* second) const override;
    [[noreturn]] void RefuseMissing(const std::wstring& path, const wchar_t* name) const override;

    // The signature check of a file: true when it verifies, else false with
    // the verifier's outcome.
    static bool VerifyFile(const std::wstring& path, std::wstring& outcome);

private:
    // Runs a dialog request with the failure handling of the host.
    template <class Request>
    bool Guard(uint32_t productId, Request request);
    // Replaces target by target + ".tmp"; false (logged) when it could not.
    static bool ReplaceByDownload(const std::wstring& target);

    CServerConnection* m_connection;
    std::map<uint32_t, std::wstring> m_pluginDigests;
    std::map<uint32_t, std::wstring> m_dependsDigests;
};

// The root node's factory of plug-in hosts (CStaticNode::SetPluginHostFactory).
std::shared_ptr<CFrontendGuiPluginManager> MakeFrontendGuiPluginManager(CServerConnection* connection);
