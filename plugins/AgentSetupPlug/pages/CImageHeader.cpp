#include "CImageHeader.h"

#include <QFont>

CImageHeader::CImageHeader(QWidget* parent) : QLabel(parent) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setMargin(6);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void CImageHeader::SetTitle(const std::wstring& title) { setText(QString::fromStdWString(title)); }
