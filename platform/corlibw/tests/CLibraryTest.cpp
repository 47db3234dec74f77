#include "CTestTempDir.h"
#include "corlibw/CLibrary.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The file of the loaded math library, which every C++ program has mapped.
std::string MathLibraryFile() {
    void* handle = ::dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!handle) handle = ::dlopen("libm.so.6", RTLD_NOW);
    link_map* map = nullptr;
    if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    std::string file = map->l_name;
    ::dlclose(handle);
    return fs::canonical(file).string();
}

using CosFn = double (*)(double);

}  // namespace

TEST(CLibraryTest, LoadsAModuleAndFindsItsExports) {
    CLibrary lib(L"libm.so.6");
    ASSERT_TRUE(lib.IsLoaded());
    auto cosine = lib.GetProc<CosFn>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.GetProcAddress("no_such_export_in_libm"), nullptr);
    EXPECT_EQ(lib.GetProcAddress(""), nullptr);
}

TEST(CLibraryTest, LoadFailuresCarryTheLoaderText) {
    CTestTempDir dir{"corlibw-lib"};
    { std::ofstream(dir / "libtext.so") << "not a shared object\n"; }
    struct Case {
        std::wstring path;
        std::wstring textPart;
    };
    const Case cases[] = {
        {dir.WPath("libmissing.so"), L"No such file"},
        {dir.WPath("libtext.so"), L"libtext.so"},
    };
    for (const Case& c : cases) {
        CLibrary lib;
        try {
            lib.Load(c.path);
            ADD_FAILURE() << "loaded " << WideToUtf8(c.path);
        } catch (const Exception& e) {
            EXPECT_NE(e.text().find(c.path), std::wstring::npos) << e.what();
            EXPECT_NE(e.text().find(c.textPart), std::wstring::npos) << e.what();
        }
        EXPECT_FALSE(lib.IsLoaded());
    }
    CLibrary empty;
    EXPECT_THROW(empty.Load(L""), Exception);
    EXPECT_THROW(empty.GetProcAddress("cos"), Exception);
}

TEST(CLibraryTest, WindowsModuleNamesMapToSharedObjects) {
    CTestTempDir dir{"corlibw-lib"};
    const std::string libm = MathLibraryFile();
    ASSERT_FALSE(libm.empty());
    fs::create_symlink(libm, dir / "libMyMath.so");
    { std::ofstream(dir / "Real.dll") << "x"; }

    CLibrary lib(dir.WPath("MyMath.dll"));
    EXPECT_EQ(lib.GetPath(), dir.WPath("libMyMath.so"));
    EXPECT_NE(lib.GetProcAddress("cos"), nullptr);

    struct Case {
        std::wstring in;
        std::wstring out;
    };
    const Case cases[] = {
        {L"/opt/x/KvPack.dll", L"/opt/x/libKvPack.so"},
        {L"C:\\prog\\kvpack.DLL", L"C:\\prog\\libkvpack.so"},
        {L"Talvo.dll", L"libTalvo.so"},
        {L"/opt/x/agent.exe", L"/opt/x/agent"},
        {L"/opt/x/libKvPack.so", L"/opt/x/libKvPack.so"},
        {L"/opt/x/.dll", L"/opt/x/.dll"},
        {dir.WPath("Real.dll"), dir.WPath("Real.dll")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLibrary::MapModulePath(c.in), c.out) << WideToUtf8(c.in);
    }
}

TEST(CLibraryTest, ReleaseHandsTheModuleOver) {
    CLibrary lib(L"libm.so.6");
    void* handle = lib.Release();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_NE(::dlsym(handle, "cos"), nullptr);
    EXPECT_NO_THROW(CLibrary::FreeModule(handle));
    EXPECT_NO_THROW(CLibrary::FreeModule(nullptr));

    CLibrary a(L"libm.so.6");
    CLibrary b(std::move(a));
    EXPECT_FALSE(a.IsLoaded());  // NOLINT(bugprone-use-after-move): the moved-from state is tested
    EXPECT_TRUE(b.IsLoaded());
    b.Free();
    EXPECT_FALSE(b.IsLoaded());
    EXPECT_NO_THROW(b.Free());
}
