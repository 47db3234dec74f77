#pragma once
// The update-mirror page: the server's default update mirror, chosen from
// the mirrors the server knows, and the automatic synchronisation of product
// packages with the mirrors.

#include "CServerSettingsPage.h"

class QCheckBox;
class QComboBox;

class CCfgUpdateDlg : public CServerSettingsPage {
public:
    static constexpr int kTemplateId = 505;

    explicit CCfgUpdateDlg(QWidget* parent = nullptr);

    bool WriteData(CPluginConfigData& configuration) override;
    bool ReadData(CPluginConfigData& configuration) override;

    // The entry that a stored mirror name selects: the first entry (from
    // the second on, the first entry last) that begins with the name without
    // regard to case counts when it begins with it exactly; -1 when none
    // counts.
    static int FindMirrorEntry(const std::vector<std::wstring>& entries, const std::wstring& name);
    // The mirror name of an entry: its text up to the first blank or "(".
    static std::wstring MirrorName(const std::wstring& entry);

private:
    QComboBox* m_mirrors;
    QCheckBox* m_packageSync;
};
