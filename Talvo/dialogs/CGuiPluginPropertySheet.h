#pragma once
// A GUI plug-in's configuration, set-up or modify dialog as the page of a
// console sheet. When the sheet is first shown the plug-in's widget is
// placed over the page area of the sheet's one (placeholder) page and the
// sheet is sized so that the area fits the widget exactly. Buttons: 213 loads the defaults, 341 stores
// without sending (the sheet ends with 341), OK stores and sends (1). When
// the plug-in asks for it, a check box 1005 "use the defaults" takes the
// place of 213: checked the plug-in shows the defaults, cleared the node's
// inherited and own configuration.
//
// The trees: the defaults, the inherited and the node's own tree; the own
// tree is replaced by what the plug-in gives at OK or 341. The plug-in's
// widget stays the plug-in's: the sheet takes it out again when it goes,
// and the caller hands it back to the plug-in's destroy.

#include "CMMCDialogs.h"

#include "GuiPlugin/GuiPluginInterface.h"

#include <QPointer>
#include <QRect>
#include <QSize>

class CConfigTree;
class QCheckBox;

class CGuiPluginPropertySheet : public CMMCPropertySheet {
public:
    enum Mode { kConfiguration = 0, kSetup = 1, kSetupWithoutOk = 2, kConfigurationWithoutOk = 3 };
    static constexpr int kDefaultsButtonId = 213;
    static constexpr int kSaveOnlyButtonId = 341;
    static constexpr int kDefaultsCheckId = 1005;

    CGuiPluginPropertySheet(QWidget* dialog, CGuiPluginCallbacks* callbacks, const CConfigTree* defaultTree,
                            const CConfigTree* inheritedTree, CConfigTree* ownTree, const QString& caption, int mode,
                            const GuiPluginDialogInfo& info, bool disableDefaults, QWidget* parent = nullptr);
    ~CGuiPluginPropertySheet() override;

    // The sheet's size for which its page area has the plug-in's size.
    static QSize FittedSheetSize(const QSize& sheet, const QSize& pageArea, const QSize& plugin);
    // The page area (where the plug-in's widget lies) in sheet coordinates.
    QRect PageArea() const;
    QCheckBox* DefaultsCheck() const { return m_defaultsCheck; }

    // Button 213, button 341, OK and the check box 1005.
    virtual void LoadDefaults();
    virtual void SaveOnly();
    virtual void SaveAndSend();
    virtual void OnDefaultsCheckClicked();

    void accept() override { SaveAndSend(); }

protected:
    // The first show fits the sheet around the plug-in's widget.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The plug-in's configuration into the own tree; false when it refused.
    bool StoreConfiguration();

    QPointer<QWidget> m_pluginWindow;
    CGuiPluginCallbacks* m_callbacks;
    const CConfigTree* m_defaultTree;
    const CConfigTree* m_inheritedTree;
    CConfigTree* m_ownTree;
    GuiPluginDialogInfo m_info;
    QCheckBox* m_defaultsCheck = nullptr;
    QSize m_lastSize;
    bool m_initialised = false;
};
