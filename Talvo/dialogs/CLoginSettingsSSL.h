#pragma once
// Page 402 of the connection settings: 411 check the server's certificate,
// 464 also check its common name (only with 411). Turning the name check
// on shows a note (7753).

#include "CMMCDialogs.h"

class QCheckBox;

class CLoginSettingsSSL : public CSafePropertyPage {
public:
    explicit CLoginSettingsSSL(QWidget* parent = nullptr);

    bool useServerAuth = false;
    bool useCNCheck = false;

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ControlsToFields();
    void NoteWhenNameCheckOn();

    QCheckBox* m_serverAuth;
    QCheckBox* m_cnCheck;
    bool m_initialised = false;
};
