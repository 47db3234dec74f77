#include "CLoginSettingsCom.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

CLoginSettingsCom::CLoginSettingsCom(QWidget* parent) : CSafePropertyPage(401, 0, parent) {
    setWindowTitle(QStringLiteral("Connection"));
    auto* layout = new QVBoxLayout(this);
    auto* proxy = new QGroupBox(QStringLiteral("Proxy"), this);
    auto* proxyLayout = new QFormLayout(proxy);
    m_useProxy = new QCheckBox(QStringLiteral("Use a proxy server"), proxy);
    m_useProxy->setObjectName("385");
    m_proxyUrl = new QLineEdit(proxy);
    m_proxyUrl->setObjectName("215");
    m_useProxyLogin = new QCheckBox(QStringLiteral("The proxy needs a login"), proxy);
    m_useProxyLogin->setObjectName("217");
    m_proxyLogin = new QLineEdit(proxy);
    m_proxyLogin->setObjectName("121");
    m_proxyPass = new QLineEdit(proxy);
    m_proxyPass->setObjectName("124");
    m_proxyPass->setEchoMode(QLineEdit::Password);
    m_onlyForUpdate = new QCheckBox(QStringLiteral("Use the proxy only for the update program"), proxy);
    m_onlyForUpdate->setObjectName("386");
    proxyLayout->addRow(m_useProxy);
    proxyLayout->addRow(QStringLiteral("Address:"), m_proxyUrl);
    proxyLayout->addRow(m_useProxyLogin);
    proxyLayout->addRow(QStringLiteral("User:"), m_proxyLogin);
    proxyLayout->addRow(QStringLiteral("Password:"), m_proxyPass);
    proxyLayout->addRow(m_onlyForUpdate);
    layout->addWidget(proxy);

    auto* ports = new QGroupBox(QStringLiteral("Server ports"), this);
    auto* portLayout = new QFormLayout(ports);
    m_syncPort = new QSpinBox(ports);
    m_syncPort->setObjectName("229");
    m_asyncPort = new QSpinBox(ports);
    m_asyncPort->setObjectName("129");
    for (QSpinBox* port : {m_syncPort, m_asyncPort}) port->setRange(0, 65535);
    portLayout->addRow(QStringLiteral("Request port:"), m_syncPort);
    portLayout->addRow(QStringLiteral("Message port:"), m_asyncPort);
    layout->addWidget(ports);
    m_updateFromGux = new QCheckBox(QStringLiteral("Update the console from the update mirror"), this);
    m_updateFromGux->setObjectName("387");
    layout->addWidget(m_updateFromGux);
    layout->addStretch(1);

    connect(m_useProxy, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls();
        if (on) m_proxyUrl->setFocus();
    });
    connect(m_useProxyLogin, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls();
        if (on) m_proxyLogin->setFocus();
    });
}

void CLoginSettingsCom::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        FieldsToControls();
    }
    CSafePropertyPage::showEvent(event);
}

void CLoginSettingsCom::FieldsToControls() {
    m_useProxy->setChecked(useProxy);
    m_proxyUrl->setText(Q(proxyUrl));
    m_useProxyLogin->setChecked(useProxyLogin);
    m_proxyLogin->setText(Q(proxyLogin));
    m_proxyPass->setText(Q(proxyPass));
    m_onlyForUpdate->setChecked(useProxyOnlyForUpdate);
    m_syncPort->setValue(syncPort);
    m_asyncPort->setValue(asyncPort);
    m_updateFromGux->setChecked(updateFromGux);
    EnableControls();
}

void CLoginSettingsCom::EnableControls() {
    const bool proxyOn = m_useProxy->isChecked();
    const bool loginOn = proxyOn && m_useProxyLogin->isChecked();
    m_proxyUrl->setEnabled(proxyOn);
    m_onlyForUpdate->setEnabled(proxyOn);
    m_useProxyLogin->setEnabled(proxyOn);
    m_proxyLogin->setEnabled(loginOn);
    m_proxyPass->setEnabled(loginOn);
}

void CLoginSettingsCom::ControlsToFields() {
    const std::wstring url = m_proxyUrl->text().toStdWString();
    const std::wstring user = m_proxyLogin->text().toStdWString();
    const std::wstring pass = m_proxyPass->text().toStdWString();
    const bool needsLogin = m_useProxyLogin->isChecked();
    const bool onlyForUpdate = m_onlyForUpdate->isChecked();
    if (url != proxyUrl || needsLogin != useProxyLogin || onlyForUpdate != useProxyOnlyForUpdate ||
        (needsLogin && (user != proxyLogin || pass != proxyPass)))
        proxyChanged = true;
    useProxy = m_useProxy->isChecked();
    proxyUrl = url;
    useProxyLogin = needsLogin;
    proxyLogin = user;
    proxyPass = pass;
    useProxyOnlyForUpdate = onlyForUpdate;
    syncPort = m_syncPort->value();
    asyncPort = m_asyncPort->value();
    updateFromGux = m_updateFromGux->isChecked();
}

bool CLoginSettingsCom::OnKillActive() {
    if (m_initialised) ControlsToFields();
    return true;
}

bool CLoginSettingsCom::OnApply() {
    if (m_initialised) ControlsToFields();
    return true;
}
