#pragma once
// A list whose selected lines can be copied to the clipboard as text, each
// line ended by "\r\n". Ctrl+A selects every line of a multi-selection list,
// Ctrl+C copies; a list with single selection copies nothing.

#include <QListWidget>

class CListBoxCopy : public QListWidget {
public:
    explicit CListBoxCopy(QWidget* parent = nullptr);

    // The selected lines in list order to the clipboard; nothing happens
    // when no line is selected or the list has single selection.
    void CopySelectionToClipboard();
    // The selected lines as they are copied.
    QString SelectionText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
