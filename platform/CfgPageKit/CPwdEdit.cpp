/*
 * Masks what is typed and accepts any text, even none.
 */
#include "CfgPageKit/CPwdEdit.h"

#include <QRegularExpression>

CPwdEdit::CPwdEdit(QWidget* parent) : CValidateEdit(parent) { setEchoMode(QLineEdit::Password); }

bool CPwdEdit::IsValid() const { return true; }
