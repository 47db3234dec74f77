#pragma once
// The registry of the products' reporting libraries, as the software
// repository uses it when it adds, replaces or deletes a package that has a
// reporting library. The report manager implements it and registers it once
// it exists; while none is registered the repository loads no reporting
// library (and logs that it does not).
//
// Every library is signature-checked before it is opened; a refused library
// is never opened.

#include <cstdint>
#include <mutex>
#include <string>

class IReportLibraries {
public:
    // Registers the reporting library of the id and loads it from the path
    // (exports ExchangeReportVersion, GetReportInfos, GetReport). An id that is
    // registered already, or a library that cannot be loaded, throws the
    // server's localized exception (7208 with the path, or the load's message).
    // Takes the lock itself.
    virtual void LoadLibrary(uint32_t softwareId, const std::wstring& path) = 0;
    // Removes the reporting library of the id, freeing its module; an unknown
    // id throws 7209 with the id. Takes the lock itself.
    virtual void UnloadLibrary(uint32_t softwareId) = 0;

    // The caller holds the lock for these three.
    // Whether a reporting library is registered for the id.
    virtual bool HasLibrary(uint32_t softwareId) = 0;
    // Frees the module of the id but keeps its registration, so that the file
    // can be replaced; an unknown id is no error. Always true.
    virtual bool ReleaseLibrary(uint32_t softwareId) = 0;
    // Opens the registered library of the id again from its stored path; when
    // that fails, or the id has none yet, loads it from the path as
    // LoadLibrary does (whose exception goes to the caller). True.
    virtual bool ReloadLibrary(uint32_t softwareId, const std::wstring& path) = 0;

    // The registry's lock; the thread that holds it may take it again. The
    // software repository takes it after its own lock and holds it from the
    // release of an old library to the end of a package update.
    virtual std::recursive_mutex& Lock() = 0;

protected:
    ~IReportLibraries() = default;
};

// Null until the report manager exists.
void SetReportLibraries(IReportLibraries* libraries);
IReportLibraries* GetReportLibraries();
