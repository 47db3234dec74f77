#pragma once
// Dialog 431: a node's automatic product installation. 457 turns it on,
// 458 takes the parent's setting instead (cleared and disabled where the
// node cannot inherit), 459 is the third flag, 461 lists the installable
// products of the repository (checked: installed automatically). OK writes
// the settings record in place; it asks before keeping several products and
// refuses a product the repository does not install by itself.

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"

#include <vector>

class QCheckBox;
class QListWidget;

class CAutoProductInstallConfigDlg : public CMMCModalDialog {
public:
    CAutoProductInstallConfigDlg(AutoProductInstallSettings& settings, bool noInherit,
                                 std::vector<console::CSoftwarePackageInfo> packages, QWidget* parent = nullptr);

    void accept() override;

private:
    void UpdateEnabling();
    const console::CSoftwarePackageInfo* FindPackage(uint32_t id) const;

    AutoProductInstallSettings& m_settings;
    std::vector<uint32_t> m_selected;
    bool m_noInherit;
    std::vector<console::CSoftwarePackageInfo> m_packages;
    QCheckBox* m_enabled;
    QCheckBox* m_inherit;
    QCheckBox* m_third;
    QListWidget* m_products;
};
