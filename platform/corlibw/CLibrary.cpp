#include "corlibw/CLibrary.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cwctype>
#include <utility>

namespace {

std::wstring LastLoaderError(const wchar_t* fallback) {
    const char* text = dlerror();
    return text ? Utf8ToWide(text) : std::wstring(fallback);
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* tail) {
    const std::wstring t(tail);
    if (text.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (static_cast<wchar_t>(std::towlower(text[text.size() - t.size() + i])) != t[i]) return false;
    }
    return true;
}

bool IsExistingFile(const std::wstring& path) {
    struct stat st {};
    return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

CLibrary::CLibrary(const std::wstring& path) { Load(path); }

CLibrary::~CLibrary() {
    if (m_handle) ::dlclose(m_handle);
}

CLibrary::CLibrary(CLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)) {}

CLibrary& CLibrary::operator=(CLibrary&& other) noexcept {
    if (this != &other) {
        if (m_handle) ::dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

std::wstring CLibrary::MapModulePath(const std::wstring& path) {
    if (path.empty() || IsExistingFile(path)) return path;
    const size_t slash = path.find_last_of(L"/\\");
    const std::wstring dir = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && EndsWithNoCase(name, L".dll")) {
        return dir + L"lib" + name.substr(0, name.size() - 4) + L".so";
    }
    if (name.size() > 4 && EndsWithNoCase(name, L".exe")) {
        return dir + name.substr(0, name.size() - 4);
    }
    return path;
}

void CLibrary::Load(const std::wstring& path) {
    if (path.empty()) throw Exception(L"Cannot load a library: no path given", -1);
    Free();
    const std::wstring file = MapModulePath(path);
    dlerror();
    void* handle = ::dlopen(WideToUtf8(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        throw Exception(L"Cannot load library " + file + L": " + LastLoaderError(L"unknown loader error"), -1);
    }
    m_handle = handle;
    m_path = file;
}

void CLibrary::Free() {
    if (!m_handle) return;
    void* handle = std::exchange(m_handle, nullptr);
    const std::wstring file = std::move(m_path);
    m_path.clear();
    dlerror();
    if (::dlclose(handle) != 0) {
        throw Exception(L"Cannot free library " + file + L": " + LastLoaderError(L"unknown loader error"), -1);
    }
}

void* CLibrary::Release() noexcept {
    m_path.clear();
    return std::exchange(m_handle, nullptr);
}

void* CLibrary::GetProcAddress(const char* name) const {
    if (!m_handle) throw Exception(L"No library is loaded", -1);
    if (!name || !*name) return nullptr;
    dlerror();
    return ::dlsym(m_handle, name);
}

void CLibrary::FreeModule(void* handle) {
    if (!handle) return;
    dlerror();
    if (::dlclose(handle) != 0) {
        throw Exception(L"Cannot free library: " + LastLoaderError(L"unknown loader error"), -1);
    }
}
