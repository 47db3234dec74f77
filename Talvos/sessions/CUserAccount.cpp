#include "sessions/CUserAccount.h"

#include "corlibw/CPathString.h"

CUserAccount::~CUserAccount() = default;

std::wstring CUserAccount::GetDirectoryPath() const { return CPathString(m_dataDirectory).getExtend(m_directory); }
