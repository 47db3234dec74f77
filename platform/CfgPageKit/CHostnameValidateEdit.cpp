/*
 * Matches the trimmed text against one pattern: the lookahead caps the whole name at 253
 * characters, and no label may start or end with '-'.
 */
#include "CfgPageKit/CHostnameValidateEdit.h"

#include <QRegularExpression>

CHostnameValidateEdit::CHostnameValidateEdit(QWidget* parent) : CValidateEdit(parent) {}

bool CHostnameValidateEdit::IsValid() const {
    static const QRegularExpression pattern(QStringLiteral(
        "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return pattern.match(text().trimmed()).hasMatch();
}
