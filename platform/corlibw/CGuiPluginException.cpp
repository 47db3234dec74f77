#include "corlibw/CGuiPluginException.h"

#include <utility>

CGuiPluginException::CGuiPluginException() = default;

CGuiPluginException::CGuiPluginException(std::wstring message) : m_message(std::move(message)) {}

// Out of line, so that the type's information lives in this library only.
CGuiPluginException::~CGuiPluginException() = default;
