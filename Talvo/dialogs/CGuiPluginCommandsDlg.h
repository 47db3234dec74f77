#pragma once
// A GUI plug-in's command dialog inside the console's command dialog: the
// plug-in's widget is placed onto the placeholder 306 and shown; OK asks the
// plug-in for the command's parameters and stores them in the parameter tree
// as one section named after the command (a refusal keeps the dialog open).
//
// Resizing: a child widget whose property "kvAnchors" holds anchor bits
// moves the edges named by them by the change of the client size (1 left
// and 2 right edge follow the width, 4 top and 8 bottom edge the height).
// The buttons move with the bottom right, the plug-in's widget grows with
// the dialog. The smallest size is the plug-in's size, or 350 x 100 when it
// gave none.
//
// The plug-in's widget stays the plug-in's: the dialog takes it out again
// when it goes, and the caller hands it back to the plug-in's
// destroyCommands.

#include "CCommandsDlgBase.h"

#include "GuiPlugin/GuiPluginInterface.h"

#include <QPointer>
#include <QSize>

#include <string>

class CGuiPluginCommandsDlg : public CCommandsDlgBase {
public:
    enum Anchor : int { kAnchorLeft = 1, kAnchorRight = 2, kAnchorTop = 4, kAnchorBottom = 8 };
    static constexpr const char* kAnchorProperty = "kvAnchors";

    // flags: GuiPluginDialogInfo::PackedFlags(); taskMode or the third flag
    // disables scheduling.
    CGuiPluginCommandsDlg(CServerConnection* connection, std::vector<uint32_t> nodes, QWidget* dialog,
                          CGuiPluginCommandCallbacks* callbacks, CConfigTree* parameters, std::wstring commandName,
                          bool taskMode, int32_t width, int32_t height, uint32_t flags, QWidget* parent = nullptr);
    ~CGuiPluginCommandsDlg() override;

    // The rectangle after the client size changed by dx, dy.
    static QRect AnchoredRect(const QRect& rect, int anchors, int dx, int dy);
    // The smallest size of the dialog for the plug-in's reported size.
    static QSize MinimumTrackingSize(int32_t width, int32_t height);

protected:
    void OnOK() override;
    bool PrepareSchedule() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The plug-in's parameters into the tree; false when it refused.
    bool StoreParameters();

    QPointer<QWidget> m_pluginWindow;
    CGuiPluginCommandCallbacks* m_callbacks;
    std::wstring m_commandName;
    QSize m_lastSize;
};
