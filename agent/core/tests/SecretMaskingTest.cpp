#include "core/SecretMasking.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

namespace {

TEST(AgentSecretMaskingTest, SecretNames) {
    const struct {
        const wchar_t* name;
        bool secret;
    } cases[] = {{L"ssl_key_password", true},   {L"ssl_password", true}, {L"SSL_PASSWD", true},
                 {L"--ssl_key_password", true}, {L"password", true},     {L"guid", false},
                 {L"ssl_key_file", false},      {L"pass", false}};
    for (const auto& c : cases) EXPECT_EQ(c.secret, IsSecretKeyName(c.name)) << WideToUtf8(c.name);
    EXPECT_EQ(L"********", MaskSecretValue(L"ssl_key_password", L"x"));
    EXPECT_EQ(L"x", MaskSecretValue(L"guid", L"x"));
}

TEST(AgentSecretMaskingTest, MaskedTexts) {
    const struct {
        const wchar_t* text;
        const wchar_t* masked;
    } cases[] = {
        {L"--guid=G1", L"--guid=G1"},
        {L"--product_config=[communication]$ssl_key_password=Secret$port=1",
         L"--product_config=[communication]$ssl_key_password=********$port=1"},
        {L"--product_config=\"[soap]$ssl_passwd=a b=c\"", L"--product_config=\"[soap]$ssl_passwd=********"},
        {L"http://h/x?user=u&password=p&x=1", L"http://h/x?user=u&password=********&x=1"},
        {L"--ssl_key_password=abc", L"--ssl_key_password=********"},
        {L"password=", L"password=********"},
        {L"a=password=b", L"a=password=********"},
        {L"no secrets here", L"no secrets here"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.masked, MaskSecrets(c.text)) << WideToUtf8(c.text);
}

}  // namespace
