// The reporting libraries that software packages bring, with the real
// software repository: loaded at start in id order (a failing one logged and
// notified, the rest loaded), joined on import and removal, and the
// package's name and availability in the listings and messages.

#include "ReportTestSupport.h"

#include "scheduler/CReportTemplate.h"
#include "scheduler/CReportTemplates.h"

#include "corlibw/FileUtils.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvServerConfiguration.h"
#include "service/IReportLibraries.h"

#include "KvProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace reporttest;

// A software repository over <root>/data beside the report manager's
// directories; packages are zipped by the zip program.
class ReportPackages : public ::testing::Test {
protected:
    ReportPackages() {
        fs::create_directories(setup.root / "data" / "Software");
        fs::create_directories(setup.root / "upload");
        configuration = std::make_unique<CKvServerConfiguration>(Utf8ToWide((setup.root / "data").string()));
        repository = std::make_unique<CSoftwareRepository>(*configuration);
        repository->SetKvPackLibraryPath(Utf8ToWide((fs::path(KV_BUILD_BIN) / "libKvPack.so").string()));
    }
    ~ReportPackages() override {
        if (GetReportLibraries() == manager.get()) SetReportLibraries(nullptr);
    }

    // Imports a package whose reporting library has the bytes given.
    void Import(uint32_t id, const std::string& name, const std::string& libraryBytes) {
        const fs::path work = setup.root / ("package" + std::to_string(id));
        fs::create_directories(work);
        WriteFile(work / "scanner.pkg", "ID=" + std::to_string(id) + "\nNAME=" + name +
                                            "\nPLUGIN=scanplug.so\nARCHIVE=scanner.zip\nTEMPLATE=template.xml\n"
                                            "VERSION=2.1\nOS=ALLUNIX\nREPORTING=libscanreport.so\n");
        WriteFile(work / "scanplug.so", "agent plug-in");
        WriteFile(work / "template.xml", "<template/>");
        WriteFile(work / "libscanreport.so", libraryBytes);
        const fs::path archive = setup.root / "upload" / "package.zip";
        const auto zipped = kvtest::RunProgram({"zip", "-q", "-j", archive.string(), (work / "scanner.pkg").string(),
                                                (work / "scanplug.so").string(), (work / "template.xml").string(),
                                                (work / "libscanreport.so").string()});
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
        std::list<CSoftwarePackageInfo> added;
        ASSERT_TRUE(repository->AddSoftwarePackage(Utf8ToWide(archive.string()), added));
        ASSERT_EQ(added.size(), 1u);
    }

    // A manager started as the server starts it, registered for the
    // repository's changes.
    void Start() {
        if (GetReportLibraries() == manager.get()) SetReportLibraries(nullptr);
        manager.reset();
        manager = std::make_unique<CReportManager>(setup.environment);
        manager->LoadReportLibraries(repository.get(), [this](const std::wstring& text) { notes.push_back(text); });
        manager->LoadTemplates(setup.scheduler);
        SetReportLibraries(manager.get());
    }

    bool Has(uint32_t id) {
        std::lock_guard<std::recursive_mutex> lock(manager->Lock());
        return manager->HasLibrary(id);
    }

    // The software ids of the report kinds offered for all packages.
    std::vector<uint32_t> OfferingIds() {
        std::vector<ServerReportInfo> infos;
        manager->CollectReportInfos({0}, CReportLibs::kAnySoftware, infos, false, true);
        std::vector<uint32_t> ids;
        for (const auto& info : infos)
            if (ids.empty() || ids.back() != info.SoftwarePackageID) ids.push_back(info.SoftwarePackageID);
        return ids;
    }

    static std::string Library(const std::string& fixture) { return ReadFile(FixturePath(fixture)); }

    ReportSetup setup;
    std::unique_ptr<CKvServerConfiguration> configuration;
    std::unique_ptr<CSoftwareRepository> repository;
    std::unique_ptr<CReportManager> manager;
    std::vector<std::wstring> notes;
};

TEST_F(ReportPackages, AreJoinedOnImportAndRemoval) {
    Start();
    Import(2, "Scanner", Library("offer1000"));
    EXPECT_TRUE(Has(2));
    EXPECT_EQ(OfferingIds(), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(manager->GetSoftwarePackageName(2), L"Scanner");
    EXPECT_EQ(manager->GetSoftwarePackageName(77), L"");

    // A library registered without a package of the repository is not
    // among "all packages".
    manager->LoadLibrary(30, Utf8ToWide(FixturePath("offer1000")));
    EXPECT_EQ(manager->GetOfferingSoftwareIds(), (std::vector<uint32_t>{2, 3}));

    ASSERT_TRUE(repository->RemoveSoftware(2));
    EXPECT_FALSE(Has(2));
    EXPECT_EQ(OfferingIds(), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(notes.empty());
}

// Imported while no report manager runs: loaded when one starts. A library
// of the wrong version gives 7214 with the package's name in the log and the
// notifications; an unsigned one is passed over; the rest load.
TEST_F(ReportPackages, AreLoadedAtStartInIdOrderAndAFailureIsNotified) {
    schedtest::CapturedLog log;
    Import(2, "Scanner", Library("offer1000"));
    std::string unsigned_ = Library("offer1000");
    unsigned_[unsigned_.size() / 2] ^= 0x01;
    Import(1202, "Broken", Library("v2099"));
    Import(1203, "Altered", unsigned_);
    Start();
    EXPECT_TRUE(Has(3));
    EXPECT_TRUE(Has(2));
    EXPECT_FALSE(Has(1202));
    EXPECT_FALSE(Has(1203));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(L"The report library of Broken could not be loaded"), std::wstring::npos)
        << WideToUtf8(notes[0]);
    EXPECT_TRUE(log.Contains("The report library of Broken could not be loaded")) << log.Text();
    EXPECT_TRUE(log.Contains("libscanreport.so could not be loaded")) << log.Text();
    EXPECT_EQ(OfferingIds(), (std::vector<uint32_t>{2, 3}));
}

// A package's library whose rows do not fit its titles fails the report
// with the package's name in the message.
TEST_F(ReportPackages, AFailedReportNamesThePackage) {
    setup.SetEvhost(Evhost().Endpoint());
    Import(2, "Scanner", Library("offer1000"));
    Start();
    ReportTemplateData record;
    record.TemplateName = L"scanner report";
    record.InfoID = 1000;
    record.Timeframe = 604800;
    record.SoftwarePackageID = 2;
    auto reportTemplate = manager->GetTemplates().GetTemplate(manager->GetTemplates().AddTemplate(record));
    ASSERT_TRUE(schedtest::WaitFor([&] {
        std::vector<ReportRecord> records;
        reportTemplate->ListReports(records);
        return !records.empty();
    }));
    ReportData data;
    reportTemplate->LoadReportData(0, data);
    ASSERT_EQ(data.DataRows.size(), 1u);
    EXPECT_NE(data.DataRows[0][0].find(L"The report library of Scanner delivered rows"), std::wstring::npos)
        << WideToUtf8(data.DataRows[0][0]);
}

}  // namespace
