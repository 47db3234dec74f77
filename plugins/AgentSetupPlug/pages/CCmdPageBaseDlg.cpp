#include "CCmdPageBaseDlg.h"

#include "CImageHeader.h"

#include <QVBoxLayout>

CCmdPageBaseDlg::CCmdPageBaseDlg(int templateId, const std::wstring& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(templateId));
    auto* layout = new QVBoxLayout(this);
    m_header = new CImageHeader(this);
    m_header->setObjectName(QStringLiteral("1086"));
    m_header->SetTitle(title);
    layout->addWidget(m_header);
    m_body = new QVBoxLayout();
    layout->addLayout(m_body, 1);
}

bool CCmdPageBaseDlg::GetCommandParameters(GuiPluginCommandParameters& parameters) {
    if (!Validate()) return false;
    WriteParameters(parameters);
    return true;
}
