#pragma once
// A window laid behind one control or a group of controls, two pixels
// larger on every side, that draws a two-pixel frame round them while it is
// highlighted (configuration pages mark an explicitly set value with it).

#include <QWidget>

#include <vector>

class CColorBackgroundWnd : public QWidget {
public:
    CColorBackgroundWnd();

    // Around the control of that id (its object name) of the dialog, as a
    // child of the control's parent; false without dialog or control.
    bool CreateAroundControl(QWidget* dialog, int controlId);
    // Around the union of the listed controls, as a child of the dialog;
    // false without dialog, for an empty list or an id without control.
    bool CreateAroundControls(QWidget* dialog, const std::vector<int>& controlIds);

    void SetHighlighted(bool highlighted);
    bool IsHighlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted = true;
};
