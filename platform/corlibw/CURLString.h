#pragma once
// A URL split into scheme, host, path and port, or built from them:
// "scheme://host:port/path". The scheme and the port are optional; the path
// keeps everything after the host part (query and fragment included). User
// information before an "@" is not part of the host and is dropped. An IPv6
// host is written in brackets in the URL and kept without them.

#include <string>

class CURLString {
public:
    CURLString() = default;
    // Splits url; an unsplittable text leaves every part empty (see Split).
    explicit CURLString(const std::wstring& url);
    // Builds the URL from its parts; a port of 0 (or below) names no port.
    CURLString(const std::wstring& scheme, const std::wstring& host, const std::wstring& path, int port);

    // Splits url into its parts. False, with every part empty, when the text
    // has no host or its port is not a number from 1 to 65535.
    bool Split(const std::wstring& url);

    const std::wstring& GetScheme() const { return m_scheme; }
    const std::wstring& GetHost() const { return m_host; }
    const std::wstring& GetPath() const { return m_path; }
    // The port that the URL names; 0 when it names none.
    int GetPort() const { return m_port; }
    bool HasPort() const { return m_port > 0; }

    void SetScheme(const std::wstring& scheme) { m_scheme = scheme; }
    void SetHost(const std::wstring& host) { m_host = host; }
    void SetPath(const std::wstring& path) { m_path = path; }
    void SetPort(int port) { m_port = port > 0 ? port : 0; }

    // The URL of the parts: the scheme and "://" when there is a scheme, the
    // host, ":" and the port when there is a port, then the path (with a "/"
    // in front when it starts with none of "/", "?" and "#").
    std::wstring GetURL() const;
    static std::wstring Build(const std::wstring& scheme, const std::wstring& host, const std::wstring& path, int port);

private:
    std::wstring m_scheme;
    std::wstring m_host;
    std::wstring m_path;
    int m_port = 0;
};
