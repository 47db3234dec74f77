#include "CPackageCheck.h"

#include "repository/CGuiPluginManager.h"
#include "repository/CSoftwareRepository.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "service/CKvServerConfiguration.h"
#include "service/FileTools.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// A folder of its own below the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "PackageTool-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw Exception(L"No scratch folder could be made", errno);
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::wstring Path() const { return Utf8ToWide(m_path); }

private:
    std::string m_path;
};

}  // namespace

CPackageCheck::CPackageCheck(std::wstring kvPackLibrary) : m_kvPackLibrary(std::move(kvPackLibrary)) {}

CSoftwarePackageInfo CPackageCheck::Check(const std::wstring& packagePath) {
    ScratchFolder scratch;
    const std::wstring upload = scratch.Path() + L"/upload";
    CreateDir(upload);
    // The package is read from a copy: the reader renames the file it reads.
    const std::wstring copy = upload + L"/package";
    CopyFileW(packagePath, copy);
    CKvServerConfiguration configuration(scratch.Path());
    CSoftwareRepository repository(configuration);
    repository.SetKvPackLibraryPath(m_kvPackLibrary);
    CSoftwarePackageInfo entry;
    repository.HandlePackageFile(copy, entry, upload, true, 0);
    CGuiPluginManager signatures;
    for (const std::wstring* library : {&entry.GetGuiPlugin(), &entry.GetReportLib()})
        if (!library->empty()) signatures.CheckFile(upload + L"/" + *library);
    return entry;
}
