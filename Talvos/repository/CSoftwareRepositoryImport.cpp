// The import of package files into the repository and the update of
// packages from a new installer archive.

#include "repository/CSoftwareRepository.h"

#include "repository/PackageDescriptor.h"
#include "repository/RepositoryErrors.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "nodes/AsyncReplies.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "KvPackClient/CKvPackArchive.h"
#include "service/CKvServerConfiguration.h"
#include "service/CReadWriteLockGuard.h"
#include "service/FileTools.h"
#include "service/IReportLibraries.h"
#include "service/KvPackLibrary.h"
#include "service/ModuleVersion.h"
#include "service/ServerPaths.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// Archives inside archives are searched this deep at most.
constexpr int kMaxNestingDepth = 8;
// This name joins the file list of an entry with a GUI plug-in once PreparePluginDepends has
// produced the archive in the entry's folder.
const wchar_t* const kDependsArchive = L"GuiPluginDepends.zip";

// Archive entries and descriptors may write a path with either slash; comparing names only works
// after both sides have gone through here.
std::wstring Normalise(const std::wstring& name) {
    std::wstring text = name;
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}

// Extraction drops the folders of an archive: "gui/win/a.dll" is written, and later stored in the
// entry, as "a.dll". A name that ends in a separator gives an empty string.
std::wstring FileNamePart(const std::wstring& name) {
    const std::wstring text = Normalise(name);
    const size_t slash = text.rfind(L'\\');
    return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

// Cuts at the last separator of either kind and leaves the rest as spelled; a bare file name gives
// an empty string.
std::wstring DirectoryPart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A pattern that starts with "*" compares the extension alone, as the end of the name, so text
// between the star and the extension has no effect. Any other pattern must equal the whole name
// including its folders, regardless of case and kind of slash.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern) {
    const std::wstring upperName = getUpper(Normalise(name));
    if (!pattern.empty() && pattern[0] == L'*') {
        const std::wstring ext = getUpper(CPathString(pattern.substr(1)).GetExt());
        return upperName.size() >= ext.size() && upperName.compare(upperName.size() - ext.size(), ext.size(), ext) == 0;
    }
    return upperName == getUpper(Normalise(pattern));
}

// An entry that may itself be an archive: no extension, or one that is a
// piece of ".TAR", ".RAR" or ".ZIP".
bool IsNestedArchive(const std::wstring& name) {
    // The extension is looked for inside each kind, so a shortened one such as "ZI" also counts. A
    // wrong guess costs one extraction and a failed attempt to open the file, which the searches
    // tolerate.
    const std::wstring ext = getUpper(CPathString(FileNamePart(name)).GetExt());
    if (ext.empty()) return true;
    for (const wchar_t* kind : {L".TAR", L".RAR", L".ZIP"})
        if (std::wstring(kind).find(ext) != std::wstring::npos) return true;
    return false;
}

// A limit of the extraction was exceeded: the import fails as a whole, the
// nested searches do not swallow it.
struct ExtractionLimitExceeded {
    // For the log line; the caller of the public method gets 7112. The struct has no base class,
    // so the handlers for Exception around the nested searches let it pass up to the public
    // method. Deriving it from Exception would turn an exceeded limit into a skipped archive.
    std::wstring reason;
};

}  // namespace

// One budget lives for one public extraction call and is passed by reference through all nesting
// levels. An unpacked inner archive and the files taken out of it therefore both count against the
// same limit.
struct CSoftwareRepository::ExtractionBudget {
    uint64_t limit = 0;
    uint64_t used = 0;

    // Extracts one entry under a file name and counts its bytes.
    void Extract(CKvPackArchive& archive, const KvPackEntry* entry, const std::wstring& folder,
                 const std::wstring& fileName) {
        // Refuses by the declared size before anything is written: with a limit of 100 and 30
        // used, 70 still fits and 71 throws. The min keeps the unsigned subtraction from wrapping
        // to a huge remainder should used ever exceed limit.
        if (entry->qwSize > limit - std::min(limit, used))
            throw ExtractionLimitExceeded{L"the package expands beyond " + std::to_wstring(limit) + L" bytes"};
        archive.ExtractFile(entry, folder, fileName);
        // What counts is the size found on disk, because the size declared in the archive need not
        // match what comes out. A file that cannot be examined adds nothing.
        struct stat info {};
        const std::wstring path = folder + L"/" + fileName;
        if (stat(WideToUtf8(path).c_str(), &info) == 0) used += static_cast<uint64_t>(info.st_size);
        // Reached when an entry turned out larger than declared; the oversized file is deleted
        // before the whole extraction is given up.
        if (used > limit) {
            RemoveFile(path, true);
            throw ExtractionLimitExceeded{L"the package expands beyond " + std::to_wstring(limit) + L" bytes"};
        }
    }
};

// ---- extraction ----

bool CSoftwareRepository::ExtractFileFromZip(const std::wstring& archive, const std::wstring& pattern,
                                             const std::wstring& extractionFolder, std::wstring& extracted,
                                             uint32_t index) {
    // Each call starts with nothing used and at depth 0; the recursion below shares this budget.
    ExtractionBudget budget{m_extractionLimit, 0};
    try {
        return ExtractFileFromZipAt(archive, pattern, extractionFolder, extracted, index, 0, budget);
    } catch (const ExtractionLimitExceeded& e) {
        KVLOG(KvLogError, L"The package " << archive << L" is refused: " << e.reason);
        ThrowRepositoryError(7112);
    }
}

// Walks the entries in archive order and descends into a nested archive as soon as it meets one,
// so a match inside it can win over a later entry of the outer archive. The output path is set
// only when the result is true.
bool CSoftwareRepository::ExtractFileFromZipAt(const std::wstring& archivePath, const std::wstring& pattern,
                                               const std::wstring& extractionFolder, std::wstring& extracted,
                                               uint32_t index, int depth, ExtractionBudget& budget) {
    KVLOG(KvLogDebug, L"Entering ExtractFileFromZip " << pattern);
    // Taken again on every nesting level, which works because the thread holding the lock
    // exclusively may re-enter it.
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    // The package itself is depth 0, so eight levels of inner archives are opened and the ninth
    // throws. This also ends the descent into an archive that contains itself. The refusal covers
    // the whole package, not just the inner archive.
    if (depth > kMaxNestingDepth) throw ExtractionLimitExceeded{L"archives are nested too deeply"};
    CKvPackArchive archive(archivePath);
    uint32_t count = 0;
    for (const KvPackEntry* entry = archive.FindFirst(); entry; entry = archive.FindNext()) {
        if (entry->dwAttributes & KVPACK_ATTR_DIRECTORY) continue;
        const std::wstring name = Utf8ToWide(entry->szFileName);
        if (MatchesPattern(name, pattern)) {
            // Matches are numbered from 0. One that is not the wanted number is counted and passed
            // over without being tried as a nested archive.
            if (count == index) {
                budget.Extract(archive, entry, extractionFolder, FileNamePart(name));
                extracted = extractionFolder + L"/" + FileNamePart(name);
                KVLOG(KvLogDebug, L"Leaveing ExtractFileFromZip");
                return true;
            }
            ++count;
            continue;
        }
        if (!IsNestedArchive(name)) continue;
        const std::wstring nestedName = FileNamePart(name);
        const std::wstring nestedPath = extractionFolder + L"/" + nestedName;
        // A nested archive never replaces a file already extracted.
        if (FileExists(nestedPath)) continue;
        // The archive class opens a file by its path, so an inner archive has to be written to the
        // extraction folder before it can be searched.
        budget.Extract(archive, entry, extractionFolder, nestedName);
        try {
            if (ExtractFileFromZipAt(nestedPath, pattern, extractionFolder, extracted, index, depth + 1, budget))
                return true;
        } catch (const Exception&) {
            // Not an archive after all, or a damaged one: go on.
        }
    }
    KVLOG(KvLogDebug, L"Leaveing ExtractFileFromZip");
    return false;
}

// True means that one archive, the package or one nested in it, held all the files the descriptor
// asks for. False also covers a descriptor that the search rejects at its start.
bool CSoftwareRepository::ExtractPackageFiles(const std::wstring& archive, const PackageDescriptor& descriptor,
                                              const std::wstring& extractionFolder) {
    ExtractionBudget budget{m_extractionLimit, 0};
    try {
        return ExtractPackageFilesAt(archive, descriptor, extractionFolder, 0, budget);
    } catch (const ExtractionLimitExceeded& e) {
        KVLOG(KvLogError, L"The package " << archive << L" is refused: " << e.reason);
        ThrowRepositoryError(7112);
    }
}

bool CSoftwareRepository::ExtractPackageFilesAt(const std::wstring& archivePath, const PackageDescriptor& descriptor,
                                                const std::wstring& extractionFolder, int depth,
                                                ExtractionBudget& budget) {
    KVLOG(KvLogDebug, L"Entering ExtractPackageFiles " << archivePath);
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    if (depth > kMaxNestingDepth) throw ExtractionLimitExceeded{L"archives are nested too deeply"};
    CKvPackArchive archive(archivePath);

    // The positions here and in the done array below belong together: template, plug-in, reporting
    // library, GUI plug-in, icon.
    const std::wstring* files[5] = {&descriptor.GetTemplateFile(), &descriptor.GetPluginFile(),
                                    &descriptor.GetReportLibrary(), &descriptor.GetGuiPluginFile(),
                                    &descriptor.GetIconFile()};
    const std::wstring upperPlugin = getUpper(descriptor.GetPluginFile());
    const std::wstring upperReporting = getUpper(descriptor.GetReportLibrary());
    const std::wstring upperGui = getUpper(descriptor.GetGuiPluginFile());
    // Marks what need not be searched: roles left empty and roles served by a file already wanted
    // for another one. With plug-in "a.dll", reporting library "A.DLL" and GUI plug-in "a.dll",
    // the file is extracted once, for the plug-in. The plug-in starts as false whatever its name,
    // so a package without one cannot succeed. The array belongs to one archive; files found in an
    // outer archive do not count for an inner one.
    bool done[5] = {
        files[0]->empty(),
        false,
        files[2]->empty() || upperReporting == upperPlugin,
        files[3]->empty() || upperGui == upperReporting || upperGui == upperPlugin,
        files[4]->empty(),
    };
    // A descriptor with neither a template nor a GUI plug-in file of its own ends here with false,
    // which HandlePackageFile turns into 7112.
    if (done[0] && done[3]) {
        archive.Close();
        return false;
    }
    for (const KvPackEntry* entry = archive.FindFirst(); entry; entry = archive.FindNext()) {
        if (!(entry->dwAttributes & KVPACK_ATTR_FILE)) continue;
        const std::wstring name = Utf8ToWide(entry->szFileName);
        const std::wstring upperName = getUpper(Normalise(name));
        int match = -1;
        // Compares whole paths regardless of case and kind of slash. A role already served is
        // skipped, so a second entry of the same name does not overwrite the first.
        for (int i = 0; i < 5 && match < 0; ++i)
            if (!done[i] && getUpper(Normalise(*files[i])) == upperName) match = i;
        if (match >= 0) {
            // Under the spelling the descriptor gives, so that the names the
            // entry keeps open the files.
            budget.Extract(archive, entry, extractionFolder, FileNamePart(*files[match]));
            done[match] = true;
            if (std::all_of(std::begin(done), std::end(done), [](bool d) { return d; })) {
                KVLOG(KvLogDebug, L"Leaveing ExtractPackageFiles");
                return true;
            }
            continue;
        }
        if (!IsNestedArchive(name)) continue;
        const std::wstring nestedName = FileNamePart(name);
        const std::wstring nestedPath = extractionFolder + L"/" + nestedName;
        // A nested archive already on disk is still searched, unlike in ExtractFileFromZipAt: the
        // search for the descriptor ran earlier in the same folder and may have unpacked it.
        if (!FileExists(nestedPath)) budget.Extract(archive, entry, extractionFolder, nestedName);
        try {
            if (ExtractPackageFilesAt(nestedPath, descriptor, extractionFolder, depth + 1, budget)) return true;
        } catch (const Exception&) {
        }
    }
    KVLOG(KvLogDebug, L"Leaveing ExtractPackageFiles");
    return false;
}

// Files named in keep are left alone, those in copy are copied, the rest are moved. The first
// failure ends the run with false, and files handled before it stay where they were put.
bool CSoftwareRepository::MovePackageFiles(const std::wstring& source, const std::wstring& target,
                                           std::list<std::wstring> files, const std::list<std::wstring>& keep,
                                           const std::list<std::wstring>& copy) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    files.sort();
    std::list<std::wstring> handled;
    try {
        for (const std::wstring& name : files) {
            if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
            bool seen = false;
            // One file may serve several roles and so be listed twice. Moving it a second time
            // would fail because the source is gone. The sort respects case, so "Gui.dll" and
            // "gui.dll" need not be neighbours, and each name is compared with all handled ones.
            for (const std::wstring& earlier : handled) seen = seen || EqualsNoCase(earlier, name);
            handled.push_back(name);
            if (seen) continue;
            const std::wstring from = source + L"/" + name;
            const std::wstring to = target + L"/" + name;
            if (std::find(copy.begin(), copy.end(), name) != copy.end()) {
                CopyFileW(from, to);
            } else {
                // An older file of the same name makes way first, which is how an update replaces
                // the files of the previous version.
                if (FileExists(to)) RemoveFile(to);
                RenameFile(from, to);
            }
        }
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The package files could not be moved to " << target << L": " << e.text());
        return false;
    }
    return true;
}

void CSoftwareRepository::CheckRequiredServerVersion(const std::wstring& required) {
    if (required.empty()) return;
    const std::wstring server = ServerVersionText();
    // The parsed versions are compared because plain text would put "10.0" before "9.0". The
    // message gets the required version first, then the server's.
    if (ParseVersionNumbers(server) < ParseVersionNumbers(required)) ThrowRepositoryError(7697, required, server);
}

std::wstring CSoftwareRepository::ServerVersionText() {
    ModuleInfo info;
    if (TryGetModuleInfo(GetProgramFilePath(), info)) return info.version;
    // Without readable version information the server counts as the lowest version, so packages
    // that demand a higher one are refused rather than let in.
    return L"0.0.0.0";
}

// ---- import ----

bool CSoftwareRepository::HandlePackageFile(const std::wstring& packagePath, CSoftwarePackageInfo& entry,
                                            const std::wstring& extractionFolder, bool byIndex, uint32_t indexOrId) {
    // Serves both callers: with byIndex, indexOrId is the position of the descriptor in the
    // package; without it, the package id that the descriptor must carry.
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    KVLOG(KvLogDebug, L"Entering HandlePackageFile " << packagePath);
    const std::wstring library =
        m_kvPackPath.empty() ? CPathString(GetServerPath()).getExtend(L"KvPack.dll") : m_kvPackPath;
    // Has to come before the first search, which opens the package through this library.
    LoadKvPackLibraryOrThrow(library);

    std::wstring descriptorPath;
    std::unique_ptr<PackageDescriptor> descriptor;
    // By index the loop body runs once. By id it tries descriptor 0, 1, 2 and so on until one
    // carries the id, and the first position without a descriptor ends the search with 7112.
    for (uint32_t index = byIndex ? indexOrId : 0;; ++index) {
        if (!ExtractFileFromZip(packagePath, L"*.pkg", extractionFolder, descriptorPath, index)) {
            // False tells a caller counting upwards that no further descriptor exists. A package
            // without a descriptor at index 0 is an error instead.
            if (byIndex && index != 0) {
                KVLOG(KvLogDebug, L"Leaveing HandlePackageFile");
                return false;
            }
            ThrowRepositoryError(7112);
        }
        descriptor = std::make_unique<PackageDescriptor>(descriptorPath);
        if (!descriptor->Parse()) ThrowRepositoryError(7112);
        if (byIndex || descriptor->GetId() == indexOrId) break;
    }

    // Version, vendor and names are checked before the package's other files are extracted.
    CheckRequiredServerVersion(descriptor->GetLowestServerVersion());
    // A descriptor without a vendor passes; a given one is compared regardless of case.
    if (!descriptor->GetVendor().empty() && getUpper(descriptor->GetVendor()) != L"KESTOVA") ThrowRepositoryError(7287);

    // The entry keeps the file names; each must stay inside the package folder.
    for (const std::wstring* name : {&descriptor->GetInstallerArchive(), &descriptor->GetIconFile()})
        if (!name->empty() && !IsPlainPackageFileName(*name)) {
            KVLOG(KvLogError, L"The package descriptor names the file " << *name << L", which is not a plain name");
            ThrowRepositoryError(7112);
        }
    if (descriptor->GetName() == L"Default") {
        KVLOG(KvLogError, L"A package cannot be named \"Default\"");
        ThrowRepositoryError(7112);
    }

    if (!ExtractPackageFiles(packagePath, *descriptor, extractionFolder)) ThrowRepositoryError(7112);

    // Starts from an empty entry so that nothing the caller passed in survives. Template and
    // plug-in names lose their folders because the files were extracted without them; installer
    // and icon were checked above to be plain names.
    entry = CSoftwarePackageInfo();
    entry.SetId(descriptor->GetId());
    entry.SetInstaller(descriptor->GetInstallerArchive());
    entry.SetTemplateFile(FileNamePart(descriptor->GetTemplateFile()));
    entry.SetPlugin(FileNamePart(descriptor->GetPluginFile()));
    entry.SetGuiPlugin(FileNamePart(descriptor->GetGuiPluginFile()));
    entry.SetName(descriptor->GetName());
    entry.SetOsVersion(descriptor->GetOperatingSystems());
    entry.SetVersion(descriptor->GetVersion());
    entry.SetIcon(descriptor->GetIconFile());

    // An update checks first that the package is the same; the import
    // renames the uploaded file at once.
    if (byIndex) {
        // MovePackageFiles later looks for the installer under the name in the entry's file list.
        // An upload saved as "upload.tmp" whose descriptor names "agent.zip" must therefore carry
        // that name before the move.
        const std::wstring renamed = DirectoryPart(packagePath) + L"/" + entry.GetInstaller();
        if (renamed != packagePath) RenameFile(packagePath, renamed);
    }

    // This list decides what is moved into the package folder. A file with two roles may appear
    // twice, which MovePackageFiles copes with.
    std::list<std::wstring>& files = entry.GetFiles();
    files.push_back(entry.GetInstaller());
    if (!entry.GetTemplateFile().empty()) files.push_back(entry.GetTemplateFile());
    files.push_back(entry.GetPlugin());
    if (!entry.GetGuiPlugin().empty()) files.push_back(entry.GetGuiPlugin());
    if (!descriptor->GetReportLibrary().empty()) {
        entry.SetReportLib(FileNamePart(descriptor->GetReportLibrary()));
        files.push_back(entry.GetReportLib());
    }
    if (!entry.GetIcon().empty()) files.push_back(entry.GetIcon());
    // Checked here so that names the index cannot hold are refused before an entry is added or, in
    // an update, replaced.
    CheckStorable(entry, 7112);
    KVLOG(KvLogDebug, L"Leaveing HandlePackageFile");
    return true;
}

void CSoftwareRepository::LoadReportLibrary(const CSoftwarePackageInfo& entry) {
    if (entry.GetReportLib().empty()) return;
    const std::wstring path = GetPackageFilePath(entry, entry.GetReportLib());
    IReportLibraries* libraries = GetReportLibraries();
    if (!libraries) {
        // The report manager loads every package's library when it starts.
        KVLOG(KvLogInfo, L"No report manager runs: the reporting library " << path << L" of " << entry.GetName()
                                                                           << L" is loaded when it starts");
        return;
    }
    // The check comes before loading, since loading a library already runs code from it.
    m_guiPlugins.CheckFile(path);
    std::lock_guard<std::recursive_mutex> reports(libraries->Lock());
    libraries->LoadLibrary(entry.GetId(), path);
}

void CSoftwareRepository::UnloadReportLibrary(uint32_t id) {
    IReportLibraries* libraries = GetReportLibraries();
    if (!libraries) return;
    std::lock_guard<std::recursive_mutex> reports(libraries->Lock());
    // Doing nothing for an id without a library lets the undo of an import call this however far
    // the import got.
    if (libraries->HasLibrary(id)) libraries->UnloadLibrary(id);
}

// The folder that holds the package file serves as the working folder and is emptied on success
// and on failure alike. The upload must therefore lie in a folder of its own.
bool CSoftwareRepository::AddSoftwarePackage(const std::wstring& packagePath, std::list<CSoftwarePackageInfo>& added) {
    KVLOG(KvLogDebug, L"Entering AddSoftwarePackage " << packagePath);
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    const std::wstring folder = DirectoryPart(packagePath);
    std::list<CSoftwarePackageInfo> newEntries;
    try {
        CSoftwarePackageInfo entry;
        // At index 0 a missing descriptor throws instead of returning false, so the result needs
        // no check.
        HandlePackageFile(packagePath, entry, folder, true, 0);
        try {
            uint32_t id = 0;
            AddSoftware(entry, id);
            // Recorded right after the entry exists, so that any later failure finds it in the
            // undo list. If AddSoftware itself throws, the list is empty and nothing is undone.
            newEntries.push_back(entry);
            const std::wstring packageFolder = GetPackageFilePath(id, std::wstring());
            if (!MovePackageFiles(folder, packageFolder, entry.GetFiles(), {}, {}))
                ThrowRepositoryError(7115, packageFolder);
            if (!entry.GetGuiPlugin().empty()) {
                RegisterGuiPlugin(entry);
                const std::wstring depends = GetPackageFilePath(entry, kDependsArchive);
                // Works on the installer archive in the package folder, so it must follow the
                // move.
                if (m_guiPlugins.PreparePluginDepends(id, GetPackageFilePath(entry, entry.GetInstaller()), depends)) {
                    if (!FileExists(depends)) ThrowRepositoryError(7115, depends);
                    entry.GetFiles().push_back(kDependsArchive);
                    // The map, this variable and the undo list each hold their own copy of the
                    // entry, so the added file name has to reach all of them. The index is saved
                    // again because AddSoftware wrote it without that name.
                    m_entries[id] = entry;
                    newEntries.back() = entry;
                    SaveIni();
                }
            }
            LoadReportLibrary(entry);
        } catch (const Exception&) {
            RemoveFile(packagePath, true);
            for (const CSoftwarePackageInfo& undo : newEntries) {
                // The library goes before the entry, because Windows does not delete the file of a
                // loaded library.
                UnloadReportLibrary(undo.GetId());
                RemoveSoftware(undo.GetId());
            }
            throw;
        }
    } catch (...) {
        // Also reached when HandlePackageFile fails, before any entry exists.
        DeleteDirectoryContentsQuietly(folder);
        throw;
    }
    // Callers and listeners hear of the entry only after every step has succeeded. The results are
    // appended; what the list already held stays. The change code is 0 here and 2 for an update.
    for (const CSoftwarePackageInfo& entry : newEntries) {
        added.push_back(entry);
        PostSoftwareChangeNotification(entry.GetId(), 0);
    }
    KVLOG(KvLogDebug, L"Leaving AddSoftwarePackage");
    DeleteDirectoryContentsQuietly(folder);
    return true;
}

// ---- update ----

bool CSoftwareRepository::UpdateSoftwarePackage(uint32_t id, const std::wstring& extractionFolder) {
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    auto stored = m_entries.find(id);
    if (stored == m_entries.end()) {
        ReportLog(KvLogError, 1014, std::to_wstring(id));
        ThrowRepositoryError(1014, CKvMessageParam(id, 10));
    }
    // A copy, because the stored entry is overwritten below while the old file names are still
    // needed to find and remove the old files.
    const CSoftwarePackageInfo old = stored->second;
    const std::wstring packageFolder = GetPackageFilePath(id, std::wstring());
    // The update reads the installer archive that lies in the entry's own folder under its stored
    // name; the extraction folder receives what is unpacked from it.
    const std::wstring packageFile = GetPackageFilePath(old, old.GetInstaller());

    CSoftwarePackageInfo fresh;
    try {
        // Selected by id, so an archive with several descriptors yields the one for this package.
        HandlePackageFile(packageFile, fresh, extractionFolder, false, id);
    } catch (const CKvLocalizedException& e) {
        const std::wstring text = e.LocalizeText(e.text());
        ReportLog(KvLogError, 7538, text, old.GetName());
        ThrowRepositoryError(7538, text, old.GetName());
    }
    // Checked before anything changes, so a refused update leaves the stored
    // package as it was.
    if (!fresh.IsSamePackage(old)) {
        ReportLog(KvLogError, 1014, old.GetName());
        ThrowRepositoryError(1014, old.GetName());
    }
    stored->second = fresh;

    IReportLibraries* libraries = GetReportLibraries();
    std::unique_lock<std::recursive_mutex> reports;
    // Held until the method returns, so no other thread can use the library between its release
    // and its reload. The mutex is recursive, which lets LoadReportLibrary take it again below.
    if (libraries) reports = std::unique_lock<std::recursive_mutex>(libraries->Lock());
    try {
        // Both modules must be let go before the move, since Windows does not let the file of a
        // loaded module be deleted or replaced.
        if (libraries) libraries->ReleaseLibrary(id);
        m_guiPlugins.UnloadModule(id);
    } catch (const Exception& e) {
        ReportLog(KvLogError, 1015, e.text());
        ThrowRepositoryError(1016, e.text());
    }

    // The old installer archive is already in the target folder and was not extracted to the
    // source. Without the keep entry the move would delete it there and then fail to find a
    // replacement.
    MovePackageFiles(extractionFolder, packageFolder, fresh.GetFiles(), {old.GetInstaller()}, {});

    try {
        // Covers a library that was added, dropped or renamed. If the old name is "rep.dll" and
        // the new one empty, the file is removed, the library unloaded, and LoadReportLibrary
        // returns at once.
        if (fresh.GetReportLib() != old.GetReportLib()) {
            if (!old.GetReportLib().empty()) RemoveFile(GetPackageFilePath(old, old.GetReportLib()), true);
            if (libraries && libraries->HasLibrary(id)) libraries->UnloadLibrary(id);
            LoadReportLibrary(fresh);
        } else if (!fresh.GetReportLib().empty()) {
            const std::wstring path = GetPackageFilePath(fresh, fresh.GetReportLib());
            if (libraries) {
                // The same name can hide new content, so the file is checked again before it is
                // loaded.
                m_guiPlugins.CheckFile(path);
                libraries->ReloadLibrary(id, path);
            } else {
                LoadReportLibrary(fresh);
            }
        }
        // Same cases as for the reporting library: a changed name replaces the registration, while
        // an unchanged one loads the module that was unloaded before the move.
        if (fresh.GetGuiPlugin() != old.GetGuiPlugin()) {
            if (!old.GetGuiPlugin().empty()) RemoveFile(GetPackageFilePath(old, old.GetGuiPlugin()), true);
            m_guiPlugins.RemovePlugin(id);
            if (!fresh.GetGuiPlugin().empty()) RegisterGuiPlugin(fresh);
        } else if (!fresh.GetGuiPlugin().empty()) {
            if (m_guiPlugins.HasPlugin(id))
                m_guiPlugins.LoadModule(id);
            else
                RegisterGuiPlugin(fresh);
        }
        if (!fresh.GetGuiPlugin().empty()) {
            const std::wstring depends = GetPackageFilePath(fresh, kDependsArchive);
            if (m_guiPlugins.PreparePluginDepends(id, GetPackageFilePath(fresh, fresh.GetInstaller()), depends) &&
                FileExists(depends))
                stored->second.GetFiles().push_back(kDependsArchive);
        }
    } catch (const Exception& e) {
        const std::wstring text = e.GetDisplayText();
        ReportLog(KvLogError, 1016, text);
        ThrowRepositoryError(1016, text);
    }
    PostSoftwareChangeNotification(id, 2);
    return true;
}

bool CSoftwareRepository::UpdateSoftwarePackages(const std::list<uint32_t>& ids, const std::wstring& extractionFolder) {
    // Held across the whole batch, so readers see the packages before or after all updates, not in
    // between.
    CReadWriteLockGuard guard(m_lock, KV_LOCK_EXCLUSIVE, KV_INFINITE);
    for (uint32_t id : ids) {
        try {
            // A package that fails with a localized error does not stop the ones after it; other
            // exceptions leave the loop.
            UpdateSoftwarePackage(id, extractionFolder);
        } catch (const CKvLocalizedException& e) {
            if (m_updateSink) m_updateSink(e.GetDisplayText());
        }
    }
    return true;
}
