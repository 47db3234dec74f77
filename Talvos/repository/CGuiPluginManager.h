#pragma once
// The server's registry of the products' GUI plug-ins. Refusals are the
// server's localized messages: 7467 (path, reason) when a file is refused
// by its signature check or cannot be opened, 7465 and 7466 for the pairing
// rules of the exports.

#include "GuiPlugin/CGuiPluginManagerBase.h"

class CGuiPluginManager : public CGuiPluginManagerBase {
public:
    CGuiPluginManager() = default;
    ~CGuiPluginManager() override = default;

    [[noreturn]] void RefuseLoad(const std::wstring& path, const std::wstring& reason) const override;
    [[noreturn]] void RefusePairing(const std::wstring& path, const wchar_t* first,
                                    const wchar_t* second) const override;
    [[noreturn]] void RefuseMissing(const std::wstring& path, const wchar_t* name) const override;
};
