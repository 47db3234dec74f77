/*
 * Opens libTalvo.so from a given directory, looks up its entry and keeps the object that the entry
 * makes; a step that fails sets the error text and ends the load.
 */
#include "CSnapInLibrary.h"

#include <dlfcn.h>

#include <filesystem>

CSnapInLibrary::~CSnapInLibrary() {
    ReleaseSnapIn();
    // The library stays loaded to the end of the process: threads and
    // static objects of it may still be winding down.
}

std::string CSnapInLibrary::ProgramDirectory() {
    std::error_code error;
    // The link names the executable itself, so the working directory plays no part: /opt/x/talvo
    // gives /opt/x.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

bool CSnapInLibrary::Load(const std::string& directory, IConsoleServices* services, std::string& error) {
    const std::string path = directory + "/libTalvo.so";
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // Reading dlerror clears it, so the one result is kept.
        const char* reason = ::dlerror();
        error = path + ": " + (reason ? reason : "cannot be loaded");
        return false;
    }
    auto entry = reinterpret_cast<TalvoCreateSnapInFunction>(::dlsym(m_handle, kTalvoSnapInEntry));
    if (!entry) {
        error = path + ": the entry " + kTalvoSnapInEntry + " is missing";
        return false;
    }
    // Zeroed, so it reads as empty text if the entry writes no reason.
    char reason[1024] = {};
    m_snapIn = entry(services, directory.c_str(), reason, sizeof reason);
    if (!m_snapIn) {
        error = reason;
        return false;
    }
    return true;
}

void CSnapInLibrary::ReleaseSnapIn() {
    if (m_snapIn) m_snapIn->Release();
    // Makes the destructor's call after an explicit release do nothing.
    m_snapIn = nullptr;
}
