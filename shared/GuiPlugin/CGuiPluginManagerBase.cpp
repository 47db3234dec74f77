/*
 * Keeps one CGuiPlugin per product id and forwards each request to it by looking up the id first.
 * Adding an entry loads its file, and during that load the plug-in calls back into CheckFile and
 * the Refuse methods, which are virtual so that a derived manager can tighten the check or reword
 * the errors. Unloading keeps the entry and its path, so LoadModule can bind the file again;
 * removing drops both. Dialog objects must go back through the destroy calls while their module is
 * still loaded.
 */
#include "GuiPlugin/CGuiPluginManagerBase.h"

#include "corlibw/Exception.h"
#include "signature/BuiltInFileSignature.h"

CGuiPluginManagerBase::CGuiPluginManagerBase() = default;

// Each plug-in holds a reference to this manager, so none may outlive it.
CGuiPluginManagerBase::~CGuiPluginManagerBase() { DeleteAll(); }

// The map keeps ownership. The pointer stays valid while other ids are added or removed, and ends
// with RemovePlugin for this id or DeleteAll.
CGuiPlugin* CGuiPluginManagerBase::Find(uint32_t productId) const {
    auto it = m_plugins.find(productId);
    return it == m_plugins.end() ? nullptr : it->second.get();
}

void CGuiPluginManagerBase::AddPlugin(uint32_t productId, const std::wstring& path) {
    if (Find(productId)) return;
    // The constructor loads the file and may throw. Building the object before touching the map is
    // what keeps a failed plug-in out of the registry.
    auto plugin = std::make_unique<CGuiPlugin>(path, *this);
    m_plugins.emplace(productId, std::move(plugin));
}

// Erasing the entry destroys the plug-in, which closes its module; objects that the plug-in
// returned must be destroyed before this.
void CGuiPluginManagerBase::RemovePlugin(uint32_t productId) { m_plugins.erase(productId); }

bool CGuiPluginManagerBase::HasPlugin(uint32_t productId) const { return Find(productId) != nullptr; }

void CGuiPluginManagerBase::UnloadModule(uint32_t productId) {
    // The entry stays registered, so HasPlugin still answers true afterwards while the calls into
    // the plug-in answer false.
    if (CGuiPlugin* plugin = Find(productId)) plugin->Unload();
}

void CGuiPluginManagerBase::LoadModule(uint32_t productId) {
    // Load releases a module that is still bound before it opens the file, so this also serves as
    // a reload; entry point addresses fetched earlier must not be used after it.
    if (CGuiPlugin* plugin = Find(productId)) plugin->Load();
}

bool CGuiPluginManagerBase::PreparePluginDepends(uint32_t productId, const std::wstring& installerArchive,
                                                 const std::wstring& dependsArchive) {
    CGuiPlugin* plugin = Find(productId);
    // No IsBound test is needed here or in the next three queries: unloading nulls the entry
    // points, and the plug-in's call method then answers false by itself.
    return plugin && plugin->CallPreparePluginDepends(installerArchive, dependsArchive);
}

bool CGuiPluginManagerBase::GetSetupDefaults(uint32_t productId, CPluginConfigData& defaults, bool& hasSetup) {
    CGuiPlugin* plugin = Find(productId);
    // When this is false because no call was made, defaults and hasSetup keep what the caller put
    // there.
    return plugin && plugin->CallGetSetupDefaults(defaults, hasSetup);
}

bool CGuiPluginManagerBase::GetConfigDefaults(uint32_t productId, CPluginConfigData& defaults) {
    CGuiPlugin* plugin = Find(productId);
    return plugin && plugin->CallGetConfigDefaults(defaults);
}

bool CGuiPluginManagerBase::GetCommands(uint32_t productId, GuiPluginCommandList& commands) {
    CGuiPlugin* plugin = Find(productId);
    return plugin && plugin->CallGetCommands(commands);
}

namespace {

// Registered and loaded are separate states; after UnloadModule or a failed LoadModule the pointer
// is non-null but there is no module. Accepting null lets callers pass the result of Find
// directly.
bool IsBound(const CGuiPlugin* plugin) { return plugin && plugin->IsLoaded(); }

}  // namespace

bool CGuiPluginManagerBase::CallSetupDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                            const CPluginConfigData& base, const CPluginConfigData& own,
                                            GuiPluginDialogInfo* info) {
    CGuiPlugin* plugin = Find(productId);
    // The order matters: IsBound rules out null before the pointer is used.
    return IsBound(plugin) && plugin->CallGetDialog(kGuiGetSetupDialog, dialog, callbacks, base, own, info);
}

bool CGuiPluginManagerBase::CallModifyDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                             const CPluginConfigData& base, const CPluginConfigData& own,
                                             GuiPluginDialogInfo* info) {
    CGuiPlugin* plugin = Find(productId);
    return IsBound(plugin) && plugin->CallGetDialog(kGuiGetModifyDialog, dialog, callbacks, base, own, info);
}

bool CGuiPluginManagerBase::CallConfigDialog(uint32_t productId, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                             const CPluginConfigData& base, const CPluginConfigData& own,
                                             GuiPluginDialogInfo* info) {
    CGuiPlugin* plugin = Find(productId);
    return IsBound(plugin) && plugin->CallGetDialog(kGuiGetConfigDialog, dialog, callbacks, base, own, info);
}

bool CGuiPluginManagerBase::CallCommandsDialog(uint32_t productId, QWidget** dialog,
                                               CGuiPluginCommandCallbacks** callbacks, const std::wstring& commandName,
                                               const GuiPluginCommandParameters& parameters,
                                               GuiPluginDialogInfo* info) {
    CGuiPlugin* plugin = Find(productId);
    return IsBound(plugin) && plugin->CallGetCommandsDialog(dialog, callbacks, commandName, parameters, info);
}

bool CGuiPluginManagerBase::CallDestroy(uint32_t productId, QWidget* dialog, CGuiPluginCallbacks* callbacks) {
    CGuiPlugin* plugin = Find(productId);
    // False means that the plug-in's destroy function did not run, for instance because
    // UnloadModule came first; the dialog and its callbacks then still exist.
    return IsBound(plugin) && plugin->CallDestroy(dialog, callbacks);
}

bool CGuiPluginManagerBase::CallDestroyCommands(uint32_t productId, QWidget* dialog,
                                                CGuiPluginCommandCallbacks* callbacks) {
    CGuiPlugin* plugin = Find(productId);
    return IsBound(plugin) && plugin->CallDestroyCommands(dialog, callbacks);
}

bool CGuiPluginManagerBase::HasEntryPoint(uint32_t productId, GuiPluginExport which) const {
    const CGuiPlugin* plugin = Find(productId);
    // The range test must precede GetEntryPoint, which indexes an array without a check: the slots
    // run from 0 to 9, and kGuiExportCount is 10.
    return IsBound(plugin) && which < kGuiExportCount && plugin->GetEntryPoint(which) != nullptr;
}

std::wstring CGuiPluginManagerBase::GetPluginDigest(uint32_t productId) const {
    CGuiPlugin* plugin = Find(productId);
    // An unloaded plug-in still gives a digest, because it is computed from the file at the stored
    // path.
    return plugin ? plugin->GetDigestText() : std::wstring();
}

bool CGuiPluginManagerBase::QueryPluginPath(uint32_t productId, std::wstring& path) const {
    CGuiPlugin* plugin = Find(productId);
    if (!plugin) return false;
    path = plugin->GetPath();
    return true;
}

void CGuiPluginManagerBase::DeleteAll() { m_plugins.clear(); }

// Runs before dlopen, which would already execute the library's initialisers. Returning normally
// is the permission to open the file, so an override must throw to refuse it.
void CGuiPluginManagerBase::CheckFile(const std::wstring& path) const {
    int32_t code = 0;
    const bool valid = BuiltInBlockFileSignature().Verify(path, code, 0, CFileSignature::Digests::FullContent);
    // Both the answer and the code must agree on success. RefuseLoad is virtual, so a derived
    // manager's wording also applies to signature failures.
    if (!valid || code != CFileSignature::kValid) RefuseLoad(path, DescribeSignatureResult(code));
}

void CGuiPluginManagerBase::RefuseLoad(const std::wstring& path, const std::wstring& reason) const {
    // This also reports a failed dlopen, with the loader's own message as the reason. An override
    // must throw as well, since callers rely on it not returning.
    throw Exception(L"The plug-in " + path + L" could not be loaded: " + reason, -1);
}

void CGuiPluginManagerBase::RefusePairing(const std::wstring& path, const wchar_t* first, const wchar_t* second) const {
    // The names are listed in the order the rule gives them, which does not tell which of the two
    // is absent.
    throw Exception(L"The plug-in " + path + L" exports an invalid combination of " + first + L" and " + second, -1);
}

void CGuiPluginManagerBase::RefuseMissing(const std::wstring& path, const wchar_t* name) const {
    throw Exception(L"The plug-in " + path + L" lacks the function " + name, -1);
}

std::wstring DescribeSignatureResult(int32_t code) {
    std::wstring text;
    switch (code) {
    case CFileSignature::kFileMissing: text = L"the file does not exist or is no regular file"; break;
    case CFileSignature::kCannotOpen: text = L"the file cannot be opened"; break;
    case CFileSignature::kValid: text = L"the signature is valid"; break;
    case CFileSignature::kNoPathOrKey: text = L"no signing key is configured"; break;
    case CFileSignature::kBadHeaders: text = L"the file's headers cannot be read"; break;
    case CFileSignature::kNoEndMarker: text = L"the file carries no complete signature block"; break;
    case CFileSignature::kBadSignature: text = L"the signature is invalid"; break;
    case CFileSignature::kDigestMismatch: text = L"the file was changed after it was signed"; break;
    case CFileSignature::kNoSignatureEntry: text = L"the file carries no signature"; break;
    case CFileSignature::kSecondKey: text = L"the signature was made with a key this program does not accept"; break;
    case CFileSignature::kReadFailed: text = L"the file cannot be read or is empty"; break;
    // Codes without a text of their own end here; the number appended below still tells them
    // apart.
    default: text = L"the signature check failed"; break;
    }
    return L"signature check: " + text + L" (" + std::to_wstring(code) + L")";
}
