/*
 * Binds one shared object and calls its functions. Load has the owner check the file, opens it,
 * looks up the known exports and applies the pairing rules; only then does it store the handle and
 * the address table. The call methods index that table by enum value and cast the address to the
 * matching typedef, so a null slot stands for an absent export as well as an unloaded plug-in.
 * Data queries run through Guarded, while dialog calls go direct. The file digest works from the
 * path alone and needs no loaded module.
 */
#include "GuiPlugin/CGuiPlugin.h"

#include "GuiPlugin/CGuiPluginManagerBase.h"

#include "corlibw/CGuiPluginException.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <openssl/evp.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The order must follow GuiPluginExport, since the enum value is the index both here and in
// m_entries: kGuiGetSetupDialog is 4 and finds "getSetupDialog".
const char* const kExportNames[kGuiExportCount] = {
    "preparePluginDepends", "getSetupDefaults", "getConfigDefaults", "getCommands", "getSetupDialog",
    "getModifyDialog",      "getConfigDialog",  "getCommandsDialog", "destroy",     "destroyCommands",
};

// Runs a plug-in call; the plug-in's own exception becomes Exception.
template <class Call>
bool Guarded(Call call) {
    try {
        return call();
    } catch (const CGuiPluginException& e) {
        // Exceptions of other types pass through untranslated.
        throw Exception(e.m_message, -1);
    }
}

}  // namespace

const char* GetGuiPluginExportName(GuiPluginExport which) { return which < kGuiExportCount ? kExportNames[which] : ""; }

CGuiPlugin::CGuiPlugin(const std::wstring& path, const CGuiPluginManagerBase& owner) : m_path(path), m_owner(owner) {
    Load();
}

CGuiPlugin::~CGuiPlugin() { Unload(); }

void CGuiPlugin::Load() {
    // Because this comes first, every throw further down leaves the object unloaded, also when it
    // held a working module before.
    Unload();
    m_owner.CheckFile(m_path);
    // RTLD_NOW makes an unresolved symbol fail here instead of in a later call. RTLD_LOCAL keeps
    // the export names, which are the same in different plug-ins, out of the symbol lookup of
    // libraries loaded later.
    void* module = dlopen(WideToUtf8(m_path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = dlerror();
        m_owner.RefuseLoad(m_path, Utf8ToWide(error ? error : "unknown error"));
    }
    std::array<void*, kGuiExportCount> entries{};
    for (int i = 0; i < kGuiExportCount; ++i) entries[i] = dlsym(module, kExportNames[i]);
    auto has = [&](GuiPluginExport which) { return entries[which] != nullptr; };
    try {
        // Both present or both absent passes; defaults without a dialog gives true != false and is
        // refused.
        if (has(kGuiGetSetupDefaults) != has(kGuiGetSetupDialog))
            m_owner.RefusePairing(m_path, L"getSetupDefaults", L"getSetupDialog");
        // This rule runs one way: set-up defaults without a modify dialog are accepted.
        if (has(kGuiGetModifyDialog) && !has(kGuiGetSetupDefaults))
            m_owner.RefusePairing(m_path, L"getSetupDefaults", L"getModifyDialog");
        if (has(kGuiGetConfigDefaults) != has(kGuiGetConfigDialog))
            m_owner.RefusePairing(m_path, L"getConfigDefaults", L"getConfigDialog");
        if (has(kGuiGetCommands) != has(kGuiGetCommandsDialog))
            m_owner.RefusePairing(m_path, L"getCommands", L"getCommandsDialog");
        if ((has(kGuiGetSetupDefaults) || has(kGuiGetConfigDefaults)) && !has(kGuiDestroy))
            m_owner.RefuseMissing(m_path, L"destroy");
        if (has(kGuiGetCommands) && !has(kGuiDestroyCommands)) m_owner.RefuseMissing(m_path, L"destroyCommands");
    } catch (...) {
        // The handle is still only in a local variable, so neither Unload nor the destructor would
        // close it.
        dlclose(module);
        throw;
    }
    // The members change only after the last check, so IsLoaded never reports a module that was
    // refused.
    m_module = module;
    m_entries = entries;
}

void CGuiPlugin::Unload() {
    // The addresses point into the module and would dangle once dlclose unmaps it.
    m_entries.fill(nullptr);
    if (m_module) {
        dlclose(m_module);
        m_module = nullptr;
    }
}

bool CGuiPlugin::CallPreparePluginDepends(const std::wstring& installerArchive,
                                          const std::wstring& dependsArchive) const {
    auto fn = reinterpret_cast<GuiPluginPreparePluginDependsFn>(m_entries[kGuiPreparePluginDepends]);
    // The caller cannot tell this false from one that the plug-in itself returned.
    if (!fn) return false;
    return Guarded([&] { return fn(installerArchive.c_str(), dependsArchive.c_str()); });
}

bool CGuiPlugin::CallGetSetupDefaults(CPluginConfigData& defaults, bool& hasSetup) const {
    auto fn = reinterpret_cast<GuiPluginGetSetupDefaultsFn>(m_entries[kGuiGetSetupDefaults]);
    if (!fn) return false;
    return Guarded([&] { return fn(&defaults, &hasSetup); });
}

bool CGuiPlugin::CallGetConfigDefaults(CPluginConfigData& defaults) const {
    auto fn = reinterpret_cast<GuiPluginGetConfigDefaultsFn>(m_entries[kGuiGetConfigDefaults]);
    if (!fn) return false;
    return Guarded([&] { return fn(&defaults); });
}

bool CGuiPlugin::CallGetCommands(GuiPluginCommandList& commands) const {
    auto fn = reinterpret_cast<GuiPluginGetCommandsFn>(m_entries[kGuiGetCommands]);
    if (!fn) return false;
    return Guarded([&] { return fn(&commands); });
}

bool CGuiPlugin::CallGetDialog(GuiPluginExport which, QWidget** dialog, CGuiPluginCallbacks** callbacks,
                               const CPluginConfigData& base, const CPluginConfigData& own,
                               GuiPluginDialogInfo* info) const {
    // Only these three exports share the GuiPluginGetDialogFn signature; calling another slot,
    // such as kGuiDestroy, through that type would be undefined behaviour.
    if (which != kGuiGetSetupDialog && which != kGuiGetModifyDialog && which != kGuiGetConfigDialog) return false;
    auto fn = reinterpret_cast<GuiPluginGetDialogFn>(m_entries[which]);
    return fn && fn(dialog, callbacks, &base, &own, info);
}

bool CGuiPlugin::CallGetCommandsDialog(QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                                       const std::wstring& commandName, const GuiPluginCommandParameters& parameters,
                                       GuiPluginDialogInfo* info) const {
    auto fn = reinterpret_cast<GuiPluginGetCommandsDialogFn>(m_entries[kGuiGetCommandsDialog]);
    if (!fn) return false;
    const std::wstring name = commandName;  // the plug-in gets a copy that lives for the call
    return fn(dialog, callbacks, &name, &parameters, info);
}

bool CGuiPlugin::CallDestroy(QWidget* dialog, CGuiPluginCallbacks* callbacks) const {
    auto fn = reinterpret_cast<GuiPluginDestroyFn>(m_entries[kGuiDestroy]);
    if (!fn) return false;
    fn(dialog, callbacks);
    // The export returns nothing, so true means only that it was called.
    return true;
}

bool CGuiPlugin::CallDestroyCommands(QWidget* dialog, CGuiPluginCommandCallbacks* callbacks) const {
    auto fn = reinterpret_cast<GuiPluginDestroyCommandsFn>(m_entries[kGuiDestroyCommands]);
    if (!fn) return false;
    fn(dialog, callbacks);
    return true;
}

// Reads the file as it is on disk now, which may differ from the loaded module if the file was
// replaced since.
std::wstring CGuiPlugin::GetDigestText() const { return GuiPluginFileDigest(m_path); }

std::wstring GuiPluginFileDigest(const std::wstring& path) {
    const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool ok = md && EVP_DigestInit_ex(md, EVP_md5(), nullptr) == 1;
    unsigned char buffer[65536];
    for (;;) {
        if (!ok) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // End of file keeps ok true, so an empty file still yields a 32-digit digest and not an
        // empty text.
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        ok = EVP_DigestUpdate(md, buffer, static_cast<size_t>(n)) == 1;
    }
    close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ok) ok = EVP_DigestFinal_ex(md, digest, &length) == 1;
    // Reached on failure too; OpenSSL accepts a null context here.
    EVP_MD_CTX_free(md);
    if (!ok) return {};
    static const wchar_t* const kHex = L"0123456789abcdef";
    std::wstring text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3a becomes "3" and then "a".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}
