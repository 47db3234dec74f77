// The passwords of the update-mirror settings never go to a console, and
// settings that come back from a console without them keep the stored ones.

#include "sessions/CMirrorOperations.h"

#include "corlibw/BasicConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

BasicConfig StoredSettings() {
    BasicConfig settings;
    settings.manual_set(L"ServerName=mirror1", L"port", L"8080");
    settings.manual_set(L"ServerName=mirror1", L"login_password", L"c2VjcmV0");
    settings.manual_set(L"ServerName=mirror1", L"ssl_server_auth_enable", L"true");
    settings.manual_set(L"ServerName=mirror2", L"port", L"8081");
    settings.manual_set(L"ServerName=mirror2", L"Proxy_PASSWD", L"cHJveHk=");
    settings.manual_set(L"general", L"passwordless_login_hint", L"shown");
    return settings;
}

TEST(ComputerOpsMirrorSettings, PasswordKeysAreRecognisedInAnyCase) {
    struct Case {
        const wchar_t* key;
        bool password;
    } cases[] = {
        {L"login_password", true}, {L"LOGIN_PASSWORD", true}, {L"ssl_passwd", true}, {L"ProxyPassword", true},
        {L"port", false},          {L"login", false},         {L"pass", false},      {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CMirrorOperations::IsPasswordKey(c.key), c.password) << c.key;
}

TEST(ComputerOpsMirrorSettings, SettingsForTheConsoleLoseEveryPasswordAndNothingElse) {
    BasicConfig settings = StoredSettings();
    CMirrorOperations::RemovePasswords(settings);

    EXPECT_FALSE(settings.has_key(L"ServerName=mirror1", L"login_password"));
    EXPECT_FALSE(settings.has_key(L"ServerName=mirror2", L"Proxy_PASSWD"));
    // A key that merely mentions passwords in its name counts as one too:
    // the rule errs on the side of not sending.
    EXPECT_FALSE(settings.has_key(L"general", L"passwordless_login_hint"));
    EXPECT_EQ(settings.find_value(L"ServerName=mirror1", L"port"), L"8080");
    EXPECT_EQ(settings.find_value(L"ServerName=mirror1", L"ssl_server_auth_enable"), L"true");
    EXPECT_EQ(settings.find_value(L"ServerName=mirror2", L"port"), L"8081");
}

TEST(ComputerOpsMirrorSettings, SettingsFromTheConsoleKeepStoredPasswordsTheyLeaveOut) {
    const BasicConfig stored = StoredSettings();

    // What a console sends back after it was shown the settings: no
    // passwords, one port changed, the second mirror removed, a third added.
    BasicConfig incoming;
    incoming.manual_set(L"ServerName=mirror1", L"port", L"9090");
    incoming.manual_set(L"ServerName=mirror3", L"port", L"8082");
    CMirrorOperations::KeepStoredPasswords(stored, incoming);

    EXPECT_EQ(incoming.find_value(L"ServerName=mirror1", L"login_password"), L"c2VjcmV0");
    EXPECT_EQ(incoming.find_value(L"ServerName=mirror1", L"port"), L"9090");
    EXPECT_FALSE(incoming.has_section(L"ServerName=mirror2")) << "a removed mirror must not come back";
    EXPECT_FALSE(incoming.has_key(L"ServerName=mirror3", L"login_password"));
}

TEST(ComputerOpsMirrorSettings, ANewPasswordFromTheConsoleReplacesTheStoredOne) {
    const BasicConfig stored = StoredSettings();
    BasicConfig incoming;
    incoming.manual_set(L"ServerName=mirror1", L"login_password", L"bmV3");
    incoming.manual_set(L"ServerName=mirror2", L"Proxy_PASSWD", L"");
    CMirrorOperations::KeepStoredPasswords(stored, incoming);

    EXPECT_EQ(incoming.find_value(L"ServerName=mirror1", L"login_password"), L"bmV3");
    // An empty value is the placeholder of a password the console never saw.
    EXPECT_EQ(incoming.find_value(L"ServerName=mirror2", L"Proxy_PASSWD"), L"cHJveHk=");
}

}  // namespace
