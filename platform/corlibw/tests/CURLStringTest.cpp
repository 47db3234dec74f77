#include "corlibw/CURLString.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <string>

TEST(CURLStringTest, SplitsUrlsIntoTheirParts) {
    struct Case {
        const wchar_t* url;
        const wchar_t* scheme;
        const wchar_t* host;
        int port;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"https://server.example.com:7001/", L"https", L"server.example.com", 7001, L"/"},
        {L"http://srv:8080", L"http", L"srv", 8080, L""},
        {L"http://srv", L"http", L"srv", 0, L""},
        {L"HTTPS://Srv.Example.COM/upd/pkg?x=1#top", L"HTTPS", L"Srv.Example.COM", 0, L"/upd/pkg?x=1#top"},
        {L"http://user:secret@srv:81/p", L"http", L"srv", 81, L"/p"},
        {L"https://[fe80::1]:7001/soap", L"https", L"fe80::1", 7001, L"/soap"},
        {L"https://[::1]", L"https", L"::1", 0, L""},
        {L"srv:7005", L"", L"srv", 7005, L""},
        {L"10.0.0.5", L"", L"10.0.0.5", 0, L""},
        {L"  http://srv:80/a  ", L"http", L"srv", 80, L"/a"},
        {L"http://srv:/a", L"http", L"srv", 0, L"/a"},
        {L"http://srv?q", L"http", L"srv", 0, L"?q"},
    };
    for (const Case& c : cases) {
        CURLString url;
        ASSERT_TRUE(url.Split(c.url)) << WideToUtf8(c.url);
        EXPECT_EQ(url.GetScheme(), c.scheme) << WideToUtf8(c.url);
        EXPECT_EQ(url.GetHost(), c.host) << WideToUtf8(c.url);
        EXPECT_EQ(url.GetPort(), c.port) << WideToUtf8(c.url);
        EXPECT_EQ(url.HasPort(), c.port != 0) << WideToUtf8(c.url);
        EXPECT_EQ(url.GetPath(), c.path) << WideToUtf8(c.url);
    }
}

TEST(CURLStringTest, RefusesTextsWithoutHostOrWithABadPort) {
    const wchar_t* const cases[] = {
        L"",
        L"   ",
        L"http://",
        L"http:///path",
        L"http://srv:0",
        L"http://srv:65536",
        L"http://srv:80x",
        L"http://srv:-1",
        L"http://fe80::1:80/",
        L"http://[::1/",
        L"http://[::1]x",
    };
    for (const wchar_t* text : cases) {
        CURLString url(L"https://left:1/over");
        EXPECT_FALSE(url.Split(text)) << WideToUtf8(text);
        EXPECT_EQ(url.GetHost(), L"") << WideToUtf8(text);
        EXPECT_EQ(url.GetScheme(), L"") << WideToUtf8(text);
        EXPECT_EQ(url.GetPort(), 0) << WideToUtf8(text);
    }
}

TEST(CURLStringTest, BuildsUrlsFromParts) {
    struct Case {
        const wchar_t* scheme;
        const wchar_t* host;
        const wchar_t* path;
        int port;
        const wchar_t* url;
    };
    const Case cases[] = {
        {L"https", L"mirror", L"", 7100, L"https://mirror:7100"},
        {L"http", L"srv", L"/upd/pkg", 0, L"http://srv/upd/pkg"},
        {L"http", L"srv", L"upd", 81, L"http://srv:81/upd"},
        {L"https", L"fe80::1", L"/", 7001, L"https://[fe80::1]:7001/"},
        {L"", L"srv", L"", 25, L"srv:25"},
        {L"http", L"srv", L"?q=1", -5, L"http://srv?q=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CURLString::Build(c.scheme, c.host, c.path, c.port), c.url);
        const CURLString built(c.scheme, c.host, c.path, c.port);
        EXPECT_EQ(built.GetURL(), c.url);
        // What was built splits back into the same parts.
        CURLString again;
        ASSERT_TRUE(again.Split(built.GetURL())) << WideToUtf8(c.url);
        EXPECT_EQ(again.GetHost(), c.host);
        EXPECT_EQ(again.GetScheme(), c.scheme);
        EXPECT_EQ(again.GetPort(), c.port > 0 ? c.port : 0);
    }
}
