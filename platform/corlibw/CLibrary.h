#pragma once
// A loaded shared object (the stand-in of a Windows DLL). Modules are loaded
// with RTLD_NOW | RTLD_LOCAL, so a missing symbol fails the load itself and
// one plug-in's symbols never satisfy another's.
//
// Module names written the Windows way map to this platform's files:
// "dir/X.dll" is "dir/libX.so" and "dir/X.exe" is "dir/X" (a path that names
// an existing file as written is taken as it is).

#include <string>

class CLibrary {
public:
    CLibrary() = default;
    // Loads the module; throws Exception as Load does.
    explicit CLibrary(const std::wstring& path);
    // Frees a module that is still held.
    ~CLibrary();

    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    CLibrary(CLibrary&& other) noexcept;
    CLibrary& operator=(CLibrary&& other) noexcept;

    // Loads the module at path (a module held before is freed first).
    // Throws Exception with the loader's (dlerror) text when it cannot.
    void Load(const std::wstring& path);
    // Frees the held module; nothing happens when none is held. Throws
    // Exception with the dlerror text when the loader refuses.
    void Free();
    // Hands the module handle over to the caller, who frees it with
    // FreeModule; this object holds nothing afterwards.
    void* Release() noexcept;

    // The address of an exported symbol, or null when the module lacks it.
    // Throws Exception when no module is held.
    void* GetProcAddress(const char* name) const;
    template <class F>
    F GetProc(const char* name) const {
        return reinterpret_cast<F>(GetProcAddress(name));
    }

    bool IsLoaded() const noexcept { return m_handle != nullptr; }
    void* GetHandle() const noexcept { return m_handle; }
    // The file that was loaded (after the name mapping above).
    const std::wstring& GetPath() const noexcept { return m_path; }

    // Frees a handle handed over by Release (null is ignored). Throws
    // Exception with the dlerror text when the loader refuses.
    static void FreeModule(void* handle);
    // The file of this platform that a module name means (see above).
    static std::wstring MapModulePath(const std::wstring& path);

private:
    void* m_handle = nullptr;
    std::wstring m_path;
};
