#pragma once
// Page 401 of the connection settings: the proxy (385 use it, 215 its
// address, 217 it needs a login, 121 user, 124 password, 386 only for the
// update program), the request port (229) and the asynchronous port (129),
// and 387 update from the update mirror. The fields are filled before the
// sheet runs and read back when the page is left or applied.

#include "CMMCDialogs.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;
class QSpinBox;

class CLoginSettingsCom : public CSafePropertyPage {
public:
    explicit CLoginSettingsCom(QWidget* parent = nullptr);

    bool useProxy = false;
    std::wstring proxyUrl;
    bool useProxyLogin = false;
    std::wstring proxyLogin;
    std::wstring proxyPass;
    bool useProxyOnlyForUpdate = false;
    int32_t syncPort = 0;
    int32_t asyncPort = 0;
    bool updateFromGux = false;
    // Set when the read-back found the proxy address, 217 or 386 changed,
    // or (with 217 checked) the proxy user or password.
    bool proxyChanged = false;

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FieldsToControls();
    void ControlsToFields();
    void EnableControls();

    QCheckBox* m_useProxy;
    QLineEdit* m_proxyUrl;
    QCheckBox* m_useProxyLogin;
    QLineEdit* m_proxyLogin;
    QLineEdit* m_proxyPass;
    QCheckBox* m_onlyForUpdate;
    QSpinBox* m_syncPort;
    QSpinBox* m_asyncPort;
    QCheckBox* m_updateFromGux;
    bool m_initialised = false;
};
