#pragma once
// A form (a view made of a dialog template's controls) whose registered
// controls follow its size (CResize); it never has a size grip and does not
// scroll. OnInitialUpdate makes the parent frame fit the form exactly, then
// runs Init; derived forms register their controls after it.

#include "CResize.h"

#include <QWidget>

class CResizeFormView : public QWidget, public CResize {
public:
    explicit CResizeFormView(int templateId = 0, uint32_t flags = 0, QWidget* parent = nullptr);

    int TemplateId() const { return m_templateId; }
    virtual void OnInitialUpdate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_templateId;
};
