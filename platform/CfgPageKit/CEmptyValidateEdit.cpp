/*
 * Trims the text before the test, so spaces alone are refused.
 */
#include "CfgPageKit/CEmptyValidateEdit.h"

#include <QRegularExpression>

CEmptyValidateEdit::CEmptyValidateEdit(QWidget* parent) : CValidateEdit(parent) {}

bool CEmptyValidateEdit::IsValid() const { return !text().trimmed().isEmpty(); }
