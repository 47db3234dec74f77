#include "Placeholders.h"

#include "CShellFolders.h"

void replaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement) {
    if (find.empty() || find == replacement) return;
    size_t position = text.find(find, 0);
    while (position != std::wstring::npos) {
        text.replace(position, find.size(), replacement);
        position = text.find(find, position + replacement.size());
    }
}

std::wstring expandPlaceholders(const std::wstring& argument, CShellFolders& folders) {
    std::wstring text = argument;
    replaceAll(text, kPlaceholderCommonAppData, folders.getCommonAppDataDir());
    replaceAll(text, kPlaceholderWindowsDir, folders.getWindowsDir());
    replaceAll(text, kPlaceholderSystemDir, folders.getSystemDir());
    return text;
}
