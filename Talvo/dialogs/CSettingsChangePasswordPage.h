#pragma once
// Page 228 of the console settings: the logged-in user's own password, the
// current one (230), the new one (222) and its confirmation (227). Leaving
// the page with a new password that differs from its confirmation is
// refused (7100); applying a ready change asks first (7101: Yes changes,
// No leaves the password, Cancel stays).

#include "CMMCDialogs.h"

#include <string>

class QLineEdit;

class CSettingsChangePasswordPage : public CSafePropertyPage {
public:
    explicit CSettingsChangePasswordPage(QWidget* parent = nullptr);
    ~CSettingsChangePasswordPage() override;

    bool IsChangeWanted() const { return m_changeWanted; }
    std::wstring GetNewPassword() const;
    std::wstring GetCurrentPassword() const;
    bool IsEdited() const { return m_edited; }
    bool IsReady() const { return m_ready; }

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateReady();

    bool m_edited = false;
    bool m_ready = false;
    bool m_changeWanted = false;
    QLineEdit* m_newPassword;
    QLineEdit* m_confirmation;
    QLineEdit* m_currentPassword;
    bool m_opened = false;
};
