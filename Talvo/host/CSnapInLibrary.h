#pragma once
// libTalvo.so loaded beside the program (RTLD_NOW | RTLD_LOCAL) and its
// snap-in object made through its one entry.

#include "SnapInEntry.h"

#include <string>

class CSnapInLibrary {
public:
    CSnapInLibrary() = default;
    ~CSnapInLibrary();
    CSnapInLibrary(const CSnapInLibrary&) = delete;
    CSnapInLibrary& operator=(const CSnapInLibrary&) = delete;

    // Loads the library of the directory and makes the snap-in; false with
    // the reason.
    bool Load(const std::string& directory, IConsoleServices* services, std::string& error);
    IComponentData* SnapIn() const { return m_snapIn; }
    // Releases the snap-in (before the library goes).
    void ReleaseSnapIn();

    // The directory of the running program.
    static std::string ProgramDirectory();

private:
    void* m_handle = nullptr;
    IComponentData* m_snapIn = nullptr;
};
