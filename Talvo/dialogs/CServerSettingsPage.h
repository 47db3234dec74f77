#pragma once
// What the pages of the server settings dialog share: strings from the
// console's resources, the page's icon id, check boxes and edits named by
// their control ids, flag values ("true" read without regard to case,
// written "true" or "false"), values of named sections (a missing key is
// added empty, as the page base does for its own section) and the controls
// that a check box enables.

#include "CfgPageKit/CCfgPageBaseDlg.h"

#include <QString>

#include <string>
#include <vector>

class QCheckBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;

class CServerSettingsPage : public CCfgPageBaseDlg {
public:
    explicit CServerSettingsPage(int templateId, QWidget* parent = nullptr);

    std::wstring LoadResString(int id) override;
    void SetPageIcon(int id) override { m_iconId = id; }
    int GetPageIcon() const { return m_iconId; }

    static bool IsFlagSet(const std::wstring& value);
    static std::wstring FlagText(bool set) { return set ? L"true" : L"false"; }
    // The number of a decimal text; the fallback when the text is none.
    static int NumberOf(const std::wstring& text, int fallback);
    static std::wstring& ValueOf(CPluginConfigData& configuration, const std::wstring& section,
                                 const std::wstring& key) {
        return configuration[section][key];
    }

protected:
    // Controls go into rows of a form under the page's own layout.
    QFormLayout* Form() const { return m_form; }
    QVBoxLayout* Layout() const { return m_layout; }
    // A widget named by its control id.
    template <class Control>
    Control* Named(Control* control, int id) {
        control->setObjectName(QString::number(id));
        return control;
    }
    QCheckBox* AddCheckBox(int id, const QString& text);
    void AddRow(const QString& label, QWidget* control);
    // While the check box is set the controls are enabled; applied now and on
    // every click.
    void SetDependants(QCheckBox* box, std::vector<QWidget*> controls);
    void ApplyDependants();
    // A warning box owned by the console's current window.
    void ShowWarning(const std::wstring& text);

private:
    struct Dependants {
        QCheckBox* box;
        std::vector<QWidget*> controls;
    };
    QVBoxLayout* m_layout;
    QFormLayout* m_form;
    std::vector<Dependants> m_dependants;
    int m_iconId = 0;
};
