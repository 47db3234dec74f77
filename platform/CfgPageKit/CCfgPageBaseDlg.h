#pragma once
// The base of a configuration page: the section of the configuration it
// edits, the reading and storing of its data, and the unit conversions of
// number texts (seconds to hours or days and back).

#include "DataTypes/CPluginConfigData.h"

#include <QWidget>

#include <string>

class CCfgPageBaseDlg : public QWidget {
public:
    explicit CCfgPageBaseDlg(int templateId, QWidget* parent = nullptr);
    ~CCfgPageBaseDlg() override;

    int GetTemplateId() const { return m_templateId; }
    void SetDataSectionName(const std::wstring& name) { m_section = name; }
    const std::wstring& GetDataSectionName() const { return m_section; }

    // Stores the page's data into the configuration; false when it could
    // not (the host then does not answer IDOK).
    virtual bool WriteData(CPluginConfigData& configuration);
    // Shows the configuration's data.
    virtual bool ReadData(CPluginConfigData& configuration);
    // Whether the page's input is valid.
    virtual bool ValidateData();
    // Enables or disables the page's controls.
    virtual void EnDisableChilds(bool enable);
    virtual std::wstring LoadResString(int id);
    virtual void SetPageIcon(int id);

    // A value of the page's section; a missing key is added with an empty
    // value.
    std::wstring& Value(CPluginConfigData& configuration, const std::wstring& key);

    // Number texts converted in place (whole units, rounded down; a text
    // that is no number is left alone).
    static void SecondsToHours(std::wstring& text);
    static void HoursToSeconds(std::wstring& text);
    static void SecondsToDays(std::wstring& text);
    static void DaysToSeconds(std::wstring& text);

private:
    int m_templateId;
    std::wstring m_section;
};
