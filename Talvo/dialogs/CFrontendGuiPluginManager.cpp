#include "CFrontendGuiPluginManager.h"

#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "PluginHostMessageIds.h"

#include "KvPackClient/CKvPackArchive.h"
#include "KvPackClient/KvPackLibrary.h"
#include "corlibw/CGuiPluginException.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "mmc/MmcTypes.h"
#include "signature/BuiltInFileSignature.h"

#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void ShowWarning(const std::wstring& text) {
    ShowMessageBox(0, text, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
}

bool IsElfObject(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The host's own names, which no archive entry may overwrite.
bool IsHostFileName(const std::wstring& name) {
    for (const wchar_t* own :
         {CFrontendGuiPluginManager::kPluginFileName, CFrontendGuiPluginManager::kDependsFileName}) {
        const std::wstring base(own);
        for (const std::wstring& candidate : {base, base + L".tmp", base + L".tmp.tmp"})
            if (EqualsNoCase(name, candidate)) return true;
    }
    return false;
}

void RemoveQuietly(const std::wstring& path) {
    std::error_code ignored;
    fs::remove(fs::path(WideToUtf8(path)), ignored);
}

}  // namespace

CFrontendGuiPluginManager::CFrontendGuiPluginManager(CServerConnection* connection) : m_connection(connection) {
    LoadInstalledPlugins();
}

CFrontendGuiPluginManager::~CFrontendGuiPluginManager() = default;

std::wstring CFrontendGuiPluginManager::GetGuiPluginsPath() {
    std::wstring dataDirectory;
    if (!CStaticNode::FindGuiDataPath(dataDirectory)) return {};
    return dataDirectory + L"GuiPlugins/";
}

bool CFrontendGuiPluginManager::VerifyFile(const std::wstring& path, std::wstring& outcome) {
    int32_t code = 0;
    const bool valid = BuiltInBlockFileSignature().Verify(path, code, 0, CFileSignature::Digests::FullContent);
    outcome = DescribeSignatureResult(code);
    return valid && code == CFileSignature::kValid;
}

void CFrontendGuiPluginManager::LoadInstalledPlugins() {
    const std::wstring root = GetGuiPluginsPath();
    if (root.empty()) return;
    std::error_code error;
    std::vector<fs::path> directories;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(WideToUtf8(root)), error))
        if (entry.is_directory(error)) directories.push_back(entry.path());
    std::sort(directories.begin(), directories.end());
    for (const fs::path& directory : directories) {
        const auto productId = static_cast<uint32_t>(Str2Num(directory.filename().string()));
        const fs::path plugin = directory / WideToUtf8(kPluginFileName);
        if (!fs::exists(plugin, error)) continue;
        try {
            AddPlugin(productId, Utf8ToWide(plugin.string()));
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, L"The GUI plug-in of product " << productId << L" is not bound: " << e.text());
        }
    }
}

bool CFrontendGuiPluginManager::ReplaceByDownload(const std::wstring& target) {
    const fs::path to(WideToUtf8(target));
    const fs::path from(WideToUtf8(target + L".tmp"));
    std::error_code error;
    fs::remove(to, error);
    error.clear();
    fs::rename(from, to, error);
    if (error) {
        KVLOG(KvLogWarning, L"The downloaded file " << target << L".tmp could not replace " << target << L": "
                                                    << Utf8ToWide(error.message()));
        return false;
    }
    return true;
}

bool CFrontendGuiPluginManager::UpdatePlugin(uint32_t productId) {
    const bool hadPlugin = HasPlugin(productId);
    const std::wstring root = GetGuiPluginsPath();
    if (root.empty()) throw Exception(L"The console has no data directory for GUI plug-ins.", -1);
    const std::wstring directory = root + std::to_wstring(productId) + L"/";
    std::error_code error;
    fs::create_directories(fs::path(WideToUtf8(directory)), error);
    const std::wstring plugin = directory + kPluginFileName;
    const std::wstring depends = directory + kDependsFileName;

    if (hadPlugin && !m_pluginDigests.count(productId)) {
        m_pluginDigests[productId] = GetPluginDigest(productId);
        m_dependsDigests[productId] = GuiPluginFileDigest(depends);
    }
    bool pluginChanged = false;
    bool dependsChanged = false;
    if (!m_connection) return true;
    const bool asked = m_connection->GetCheckSoftwareFile(productId, 0, m_pluginDigests[productId], plugin + L".tmp",
                                                          &pluginChanged) &&
                       m_connection->GetCheckSoftwareFile(productId, 2, m_dependsDigests[productId], depends + L".tmp",
                                                          &dependsChanged);
    if (!asked || (!pluginChanged && !dependsChanged)) {
        // A failed second request may have left the first download.
        if (pluginChanged) RemoveQuietly(plugin + L".tmp");
        if (dependsChanged) RemoveQuietly(depends + L".tmp");
        return true;
    }

    // A download that does not verify never replaces the bound plug-in.
    if (pluginChanged) {
        std::wstring outcome;
        if (!VerifyFile(plugin + L".tmp", outcome)) {
            KVLOG(KvLogError, L"The downloaded GUI plug-in " << plugin << L".tmp was refused: " << outcome);
            RemoveQuietly(plugin + L".tmp");
            if (dependsChanged) RemoveQuietly(depends + L".tmp");
            RefuseLoad(plugin + L".tmp", outcome);
        }
    }

    UnloadModule(productId);
    if (pluginChanged && ReplaceByDownload(plugin)) m_pluginDigests[productId] = GuiPluginFileDigest(plugin);
    std::vector<std::wstring> refused;
    if (dependsChanged && ReplaceByDownload(depends)) {
        m_dependsDigests[productId] = GuiPluginFileDigest(depends);
        try {
            refused = ExtractPluginDepends(depends);
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, L"The archive " << depends << L" could not be unpacked: " << e.text());
            ShowWarning(e.text());
        }
    }
    if (!refused.empty()) {
        // Fetched again at the next request, and checked again.
        m_dependsDigests[productId].clear();
        const size_t colon = refused.front().find(L": ");
        RefuseLoad(refused.front().substr(0, colon),
                   colon == std::wstring::npos ? L"" : refused.front().substr(colon + 2));
    }
    if (hadPlugin)
        LoadModule(productId);
    else
        AddPlugin(productId, plugin);
    return true;
}

std::vector<std::wstring> CFrontendGuiPluginManager::ExtractPluginDepends(const std::wstring& archivePath) {
    std::wstring installDirectory;
    if (!CStaticNode::GetGuiPath(installDirectory))
        throw Exception(L"The archive library is not available: the registry names no GUIPath.", -1);
    const std::wstring library = installDirectory + L"KvPack.dll";
    if (!LoadKvPackLibrary(library))
        throw Exception(L"The archive library " + MapKvPackLibraryPath(library) + L" could not be loaded.", -1);
    const size_t slash = archivePath.find_last_of(L"/\\");
    const std::wstring directory = slash == std::wstring::npos ? std::wstring(L"./") : archivePath.substr(0, slash + 1);

    std::vector<std::wstring> refused;
    CKvPackArchive archive(archivePath);
    for (const KvPackEntry* entry = archive.FindFirst(); entry; entry = archive.FindNext()) {
        const std::wstring entryName = Utf8ToWide(entry->szFileName);
        const size_t last = entryName.find_last_of(L"/\\");
        const std::wstring name = last == std::wstring::npos ? entryName : entryName.substr(last + 1);
        const wchar_t* skip = nullptr;
        if (entry->dwAttributes == KVPACK_ATTR_DIRECTORY)
            skip = L"it is a directory";
        else if (name.empty() || name == L"." || name == L"..")
            skip = L"its name names no file";
        else if (entryName[0] == L'/' || entryName[0] == L'\\')
            skip = L"its name is absolute";
        else if (IsHostFileName(name))
            skip = L"its name is one of the plug-in host's own files";
        if (skip) {
            KVLOG(KvLogWarning,
                  L"The archive entry \"" << entryName << L"\" of " << archivePath << L" is skipped: " << skip);
            continue;
        }
        const std::wstring target = directory + name;
        const fs::path targetPath(WideToUtf8(target));
        std::error_code error;
        if (fs::exists(targetPath, error)) {
            fs::remove(targetPath, error);
            if (error) {
                // Still in use: moved aside, removed by the next replacement.
                RemoveQuietly(target + L".tmp");
                error.clear();
                fs::rename(targetPath, fs::path(WideToUtf8(target + L".tmp")), error);
            }
        }
        archive.ExtractFile(entry, directory, name);
        if (IsElfObject(targetPath)) {
            std::wstring outcome;
            if (!VerifyFile(target, outcome)) {
                KVLOG(KvLogError, L"The library " << target << L" of the archive " << archivePath
                                                  << L" was refused and removed: " << outcome);
                RemoveQuietly(target);
                refused.push_back(target + L": " + outcome);
            }
        }
    }
    archive.Close();
    return refused;
}

template <class Request>
bool CFrontendGuiPluginManager::Guard(uint32_t productId, Request request) {
    try {
        UpdatePlugin(productId);
        return request();
    } catch (const CGuiPluginException& e) {
        KVLOG(KvLogWarning, L"The GUI plug-in of product " << productId << L" failed: " << e.m_message);
        ShowWarning(e.m_message);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The GUI plug-in of product " << productId << L" failed: " << e.text());
        ShowWarning(e.text());
    } catch (...) {
        KVLOG(KvLogWarning, L"The GUI plug-in of product " << productId << L" failed with an unknown error");
        ShowWarning(FormatText(MSG_PLUGIN_UNEXPECTED));
    }
    return false;
}

bool CFrontendGuiPluginManager::GetSetupDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                               const CPluginConfigData& base, const CPluginConfigData& own,
                                               GuiPluginDialogInfo* info) {
    return Guard(productId, [&] {
        return CallSetupDialog(productId, dialog, callbacks, base, own, info) &&
               CheckPluginDialog(productId, *dialog, *callbacks);
    });
}

bool CFrontendGuiPluginManager::GetModifyDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                                const CPluginConfigData& base, const CPluginConfigData& own,
                                                GuiPluginDialogInfo* info) {
    return Guard(productId, [&] {
        return CallModifyDialog(productId, dialog, callbacks, base, own, info) &&
               CheckPluginDialog(productId, *dialog, *callbacks);
    });
}

bool CFrontendGuiPluginManager::GetConfigDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                                const CPluginConfigData& base, const CPluginConfigData& own,
                                                GuiPluginDialogInfo* info) {
    return Guard(productId, [&] {
        return CallConfigDialog(productId, dialog, callbacks, base, own, info) &&
               CheckPluginDialog(productId, *dialog, *callbacks);
    });
}

bool CFrontendGuiPluginManager::GetCommandsDialog(uint32_t productId, QWidget** dialog,
                                                  CGuiPluginCommandCallbacks** callbacks,
                                                  const std::wstring& commandName,
                                                  const GuiPluginCommandParameters& parameters,
                                                  GuiPluginDialogInfo* info) {
    return Guard(productId, [&] {
        return CallCommandsDialog(productId, dialog, callbacks, commandName, parameters, info) &&
               CheckPluginCommandsDialog(productId, *dialog, *callbacks);
    });
}

bool CFrontendGuiPluginManager::DestroyPluginDialog(uint32_t productId, QWidget* dialog,
                                                    CGuiPluginCallbacks* callbacks) {
    try {
        if (dialog && dialog->parentWidget()) dialog->setParent(nullptr);
        return CallDestroy(productId, dialog, callbacks);
    } catch (...) {
        ShowWarning(FormatText(MSG_PLUGIN_UNEXPECTED));
    }
    return false;
}

bool CFrontendGuiPluginManager::DestroyPluginCommandsDialog(uint32_t productId, QWidget* dialog,
                                                            CGuiPluginCommandCallbacks* callbacks) {
    try {
        if (dialog && dialog->parentWidget()) dialog->setParent(nullptr);
        return CallDestroyCommands(productId, dialog, callbacks);
    } catch (...) {
        ShowWarning(FormatText(MSG_PLUGIN_UNEXPECTED));
    }
    return false;
}

void CFrontendGuiPluginManager::CheckPluginWindow(QWidget* dialog) {
    if (!dialog) throw Exception(FormatText(MSG_PLUGIN_NO_WINDOW), MSG_PLUGIN_NO_WINDOW);
    if (!dialog->isHidden()) throw Exception(FormatText(MSG_PLUGIN_WINDOW_VISIBLE), MSG_PLUGIN_WINDOW_VISIBLE);
    const Qt::WindowType type = dialog->windowType();
    if (dialog->parentWidget() || (type != Qt::Widget && type != Qt::Window))
        throw Exception(FormatText(MSG_PLUGIN_WINDOW_NOT_CHILD), MSG_PLUGIN_WINDOW_NOT_CHILD);
}

bool CFrontendGuiPluginManager::CheckPluginDialog(uint32_t productId, QWidget* dialog, CGuiPluginCallbacks* callbacks) {
    try {
        // Without its callback interface the dialog cannot be used either.
        CheckPluginWindow(callbacks ? dialog : nullptr);
        return true;
    } catch (const Exception& e) {
        DestroyPluginDialog(productId, dialog, callbacks);
        ShowWarning(e.text());
    } catch (...) {
        DestroyPluginDialog(productId, dialog, callbacks);
        ShowWarning(FormatText(MSG_PLUGIN_UNEXPECTED));
    }
    return false;
}

bool CFrontendGuiPluginManager::CheckPluginCommandsDialog(uint32_t productId, QWidget* dialog,
                                                          CGuiPluginCommandCallbacks* callbacks) {
    try {
        CheckPluginWindow(callbacks ? dialog : nullptr);
        return true;
    } catch (const Exception& e) {
        DestroyPluginCommandsDialog(productId, dialog, callbacks);
        ShowWarning(e.text());
    } catch (...) {
        DestroyPluginCommandsDialog(productId, dialog, callbacks);
        ShowWarning(FormatText(MSG_PLUGIN_UNEXPECTED));
    }
    return false;
}

std::wstring CFrontendGuiPluginManager::GetStoredPluginDigest(uint32_t productId) const {
    auto it = m_pluginDigests.find(productId);
    return it == m_pluginDigests.end() ? std::wstring() : it->second;
}

std::wstring CFrontendGuiPluginManager::GetStoredDependsDigest(uint32_t productId) const {
    auto it = m_dependsDigests.find(productId);
    return it == m_dependsDigests.end() ? std::wstring() : it->second;
}

void CFrontendGuiPluginManager::RefuseLoad(const std::wstring& path, const std::wstring& reason) const {
    throw Exception(FormatText(MSG_PLUGIN_NOT_LOADED, {path, reason}), MSG_PLUGIN_NOT_LOADED);
}

void CFrontendGuiPluginManager::RefusePairing(const std::wstring& path, const wchar_t* first,
                                              const wchar_t* second) const {
    throw Exception(FormatText(MSG_PLUGIN_PAIRING, {path, first, second}), MSG_PLUGIN_PAIRING);
}

void CFrontendGuiPluginManager::RefuseMissing(const std::wstring& path, const wchar_t* name) const {
    throw Exception(FormatText(MSG_PLUGIN_MISSING_EXPORT, {path, name}), MSG_PLUGIN_MISSING_EXPORT);
}

std::shared_ptr<CFrontendGuiPluginManager> MakeFrontendGuiPluginManager(CServerConnection* connection) {
    return std::make_shared<CFrontendGuiPluginManager>(connection);
}
