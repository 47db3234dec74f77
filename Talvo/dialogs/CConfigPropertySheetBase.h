#pragma once
// The sheet in which a product's configuration, set-up or modify data is
// edited: the console's sheet without Apply, with a defaults button (213)
// and a save-only button (341) left of OK and Cancel, and, when resizable,
// a size grip (32767) in the bottom-right corner. The sheet lays itself
// out: on a size change every button and the grip keep their distance to
// the bottom-right corner and the tabs stretch. It opens 126 pixels wider
// and taller than its pages need and is never narrower than its buttons
// and tab margins allow, nor lower than 100 pixels.
//
// Modes: 0 configuration, 1 set-up or modify, 2 set-up or modify without
// OK, 3 configuration without OK. In modes 0 and 3 OK reads "save and
// send" and the tab order runs 213, 341, OK, Cancel.
//
// DoModal answers 1 (OK), 341 (saved only) or 2 (Cancel).

#include "CMMCDialogs.h"

#include <QRect>
#include <QSize>

class QPushButton;
class QSizeGrip;
struct ConsoleNodeConfigRecord;

// The sheet's pixel arithmetic, without a window. Rectangles are in the
// sheet's client coordinates.
struct ConfigSheetLayout {
    QRect tab;
    QRect ok;
    QRect cancel;

    static constexpr int kGripSize = 16;
    static constexpr int kMinimumHeight = 100;

    int Pitch() const { return cancel.x() - ok.x(); }
    // From 10 pixels plus one pitch left of OK's left edge to one pitch
    // left of OK's right edge: 10 pixels wider than OK.
    QRect SaveOnlyButton() const;
    // OK's size, 10 pixels plus two pitches left of OK.
    QRect DefaultsButton() const;
    int MinimumWidth() const;
    static QRect Grip(QSize client);
    // A button's or the grip's place after a size change.
    static QRect Moved(const QRect& rect, int dx, int dy) { return rect.translated(dx, dy); }
    // The tab control's place after a size change.
    static QRect Stretched(const QRect& rect, int dx, int dy) { return rect.adjusted(0, 0, dx, dy); }
};

class CConfigPropertySheetBase : public CMMCPropertySheet {
public:
    enum Mode { kConfiguration = 0, kSetup = 1, kSetupWithoutOk = 2, kConfigurationWithoutOk = 3 };
    static constexpr int kDefaultsButtonId = 213;
    static constexpr int kSaveOnlyButtonId = 341;
    static constexpr int kGripId = 32767;
    static constexpr int kGrowth = 125;

    CConfigPropertySheetBase(int mode, const QString& caption, QWidget* parent, int firstPage, bool resizable);
    ~CConfigPropertySheetBase() override;

    // Lays the sheet out once; runs when the sheet is first shown.
    bool OnInitDialog();
    bool IsInitialised() const { return m_initialised; }

    // Button 213.
    virtual void LoadDefaults() = 0;
    // Button 341: the active page is asked to give up activation; when it
    // does, the sheet ends with 341.
    virtual void SaveOnly();
    // The record the sheet edited.
    virtual ConsoleNodeConfigRecord* GetConfigRecord() = 0;
    // Runs before the sheet measures its layout.
    virtual void PrepareLayout() {}

    int GetMode() const { return m_mode; }
    bool IsResizable() const { return m_resizable; }
    // Set by a page that refuses to be left, cleared by one that accepts.
    void SetPageRefused(bool refused) { m_pageRefused = refused; }
    bool IsPageRefused() const { return m_pageRefused; }

    // The sheet's own buttons by id (1 OK, 2 Cancel, 213, 341).
    QPushButton* Button(int id) const;
    QSizeGrip* Grip() const { return m_grip; }
    int MinimumWidth() const { return m_minimumWidth; }
    // The size the sheet had from its pages before it grew.
    QSize NaturalSize() const { return m_naturalSize; }
    const ConfigSheetLayout& Measured() const { return m_measured; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyLayout(QSize client);
    void GrowBy(int dx, int dy);
    void TakeOverButtons();
    QRect InSheet(const QWidget* widget) const;

    int m_mode;
    bool m_resizable;
    bool m_pageRefused = false;
    bool m_initialised = false;
    int m_minimumWidth = 0;
    int m_lastClientWidth = 0;
    int m_lastClientHeight = 0;
    QSize m_naturalSize;
    ConfigSheetLayout m_measured;
    QPushButton* m_defaults = nullptr;
    QPushButton* m_saveOnly = nullptr;
    QSizeGrip* m_grip = nullptr;
};
