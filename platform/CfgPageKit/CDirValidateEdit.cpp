/*
 * Judges a path by its trimmed text alone; whether the directory exists plays no part.
 */
#include "CfgPageKit/CDirValidateEdit.h"

#include <QRegularExpression>

CDirValidateEdit::CDirValidateEdit(QWidget* parent) : CValidateEdit(parent) {}

bool CDirValidateEdit::IsValid() const {
    const QString value = text().trimmed();
    return !value.isEmpty() && !value.contains(QLatin1Char(10)) && !value.contains(QChar(0));
}
