#pragma once
// What a GUI plug-in throws to report a failure: a message text. It is
// defined in corlibw so that the programs that load plug-ins (server and
// console) and the plug-ins themselves share one type and catch it across
// the library boundary.

#include <string>

class CGuiPluginException {
public:
    CGuiPluginException();
    explicit CGuiPluginException(std::wstring message);
    CGuiPluginException(const CGuiPluginException&) = default;
    CGuiPluginException& operator=(const CGuiPluginException&) = default;
    virtual ~CGuiPluginException();

    std::wstring m_message;
};
