#pragma once
// Dialog 345: one event of an event list in full (computer 277, level 282,
// actor 288, message 291, time 295, product 303), read from the items of
// the console's result list, with buttons to step to the previous (381) and
// next (382) event; the list's selection follows the event shown.

#include "CMMCDialogs.h"

#include <string>

class IResultData;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CShowEventDialog : public CMMCModalDialog {
public:
    static constexpr int kTemplateId = 345;

    CShowEventDialog(IResultData* results, int currentIndex, int lastIndex, QWidget* parent = nullptr);

    int CurrentIndex() const { return m_current; }
    // Steps as the buttons do.
    void ShowPrevious();
    void ShowNext();

    // The event details of the console's event lists run this dialog from
    // now on.
    static void Install();

private:
    void Display();
    void SetSelected(int index, bool selected);

    IResultData* m_results;
    int m_shown = -1;
    int m_current;
    int m_last;
    QLineEdit* m_computer;
    QLineEdit* m_level;
    QLineEdit* m_actor;
    QPlainTextEdit* m_message;
    QLineEdit* m_time;
    QLineEdit* m_product;
    QPushButton* m_previous;
    QPushButton* m_next;
};
