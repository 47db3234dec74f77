#include "service/CKvLocalizedLogFile.h"

#include "service/ComponentTable.h"

CKvLocalizedLogFile::CKvLocalizedLogFile(CKvLocalizer* localizer) : CKvVekMessage(localizer) {}

CKvLocalizedLogFile::CKvLocalizedLogFile() : CKvVekMessage(GetMessageLocalizer()) {}

CKvLocalizedLogFile::~CKvLocalizedLogFile() = default;

void CKvLocalizedLogFile::OnLevelMessage(int level, const std::wstring& text) { log(level, text, nullptr, -1); }
