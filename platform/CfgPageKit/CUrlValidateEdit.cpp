/*
 * Requires a lower-case http, https or ftp scheme and a host; port and path are optional.
 */
#include "CfgPageKit/CUrlValidateEdit.h"

#include <QRegularExpression>

CUrlValidateEdit::CUrlValidateEdit(QWidget* parent) : CValidateEdit(parent) {}

bool CUrlValidateEdit::IsValid() const {
    static const QRegularExpression pattern(QStringLiteral("^(https?|ftp)://[^/\\s:]+(:[0-9]{1,5})?(/\\S*)?$"));
    return pattern.match(text().trimmed()).hasMatch();
}
