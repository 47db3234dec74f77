/*
 * Accepts one to ten digits after trimming, so values up to 9999999999 pass.
 */
#include "CfgPageKit/CNumberValidateEdit.h"

#include <QRegularExpression>

CNumberValidateEdit::CNumberValidateEdit(QWidget* parent) : CValidateEdit(parent) {}

bool CNumberValidateEdit::IsValid() const {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,10}$"));
    return pattern.match(text().trimmed()).hasMatch();
}
