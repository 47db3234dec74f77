#pragma once
// A console sheet that can be resized: from its first showing on, its
// buttons keep their distance to the bottom-right corner and the tab
// control with the pages in it stretches in both directions. The window
// flags to add and to remove are applied before it is first shown (none by
// default). The sheet's layout places everything once; CResize moves it
// from then on.

#include "CMMCDialogs.h"
#include "CResize.h"

class CResizePropertySheet : public CMMCPropertySheet, public CResize {
public:
    CResizePropertySheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0, uint32_t flags = 0);

    void SetStylesToAdd(Qt::WindowFlags flags) { m_stylesToAdd = flags; }
    void SetStylesToRemove(Qt::WindowFlags flags) { m_stylesToRemove = flags; }

protected:
    virtual void OnInitDialog();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Qt::WindowFlags m_stylesToAdd;
    Qt::WindowFlags m_stylesToRemove;
    bool m_stylesApplied = false;
};
