#pragma once
// A configuration page taller than its host scrolls vertically: the
// content height is the page's height when scrolling is set up; on every
// size change the range is 0 to the content height with the client height
// as page and the position returns to 0. Line steps are a twentieth of the
// scrollable range, page steps a tenth, at least 5 pixels each; the wheel
// moves a line; with the left button held the content can be dragged
// (closed hand while dragging, open hand over a page that scrolls).

#include "CConfigTreeDlgPropBase.h"

class QScrollBar;

// The scroll arithmetic, without a window.
struct ConfigPageScroll {
    int contentHeight = 0;
    int clientHeight = 0;

    static ConfigPageScroll For(int contentHeight, int clientHeight) { return {contentHeight, clientHeight}; }
    bool CanScroll() const { return clientHeight < contentHeight; }
    // The greatest position.
    int Maximum() const { return CanScroll() ? contentHeight - clientHeight : 0; }
    int LineStep() const;
    int PageStep() const;
    int Clamp(int position) const;
    // The position that shows a control whose top lies at "top" of the
    // content 10 pixels below the top edge.
    int IntoView(int top) const { return Clamp(top - 10); }
};

class CConfigTreeDlgPropScrollable : public CConfigTreeDlgPropBase {
public:
    CConfigTreeDlgPropScrollable(int templateId, ConsoleNodeConfigRecord* data, QWidget* parent = nullptr);

    // Takes the page's present height as the content height.
    void InitScrolling();
    int ContentHeight() const { return m_contentHeight; }
    ConfigPageScroll Scroll() const { return ConfigPageScroll::For(m_contentHeight, height()); }
    int ScrollPosition() const { return m_position; }
    void ScrollTo(int position);
    void ScrollIntoView(QWidget* control);
    // The width left for the controls beside the scroll bar.
    int ClientWidth() const;
    QScrollBar* ScrollBar() const { return m_bar; }

protected:
    QWidget* ContentWidget() override { return m_content; }
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // After the scrolling's own handling of a size change.
    virtual void OnSizeChanged() {}

private:
    void UpdateScrolling();

    QWidget* m_content;
    QScrollBar* m_bar;
    int m_contentHeight = 0;
    int m_position = 0;
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragStartPosition = 0;
};
