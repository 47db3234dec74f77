/*
 * Splits the text at ';' and ',' and tests each trimmed piece against one address pattern.
 */
#include "CfgPageKit/CEmailValidateEdit.h"

#include <QRegularExpression>

CEmailValidateEdit::CEmailValidateEdit(QWidget* parent) : CValidateEdit(parent) {}

bool CEmailValidateEdit::IsValid() const {
    static const QRegularExpression address(QStringLiteral("^[^@\\s;,]+@[^@\\s;,]+\\.[^@\\s;,]+$"));
    const QStringList parts = text().split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || (!m_list && parts.size() > 1)) return false;
    for (const QString& part : parts)
        if (!address.match(part.trimmed()).hasMatch()) return false;
    return true;
}
