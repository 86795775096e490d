/*
 * Checks how names are demangled through a library loaded at run time from a given folder. Each
 * test points the loader at a folder with ResetDemanglerForTest and then asks for names. The
 * loader's state is shared by the process, so the fixture restores the normal folder after every
 * test. A name that cannot be demangled must come back unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "support/temp_dir.h"
#include "zp_obj_module_format.h"

namespace {

const std::string kLib = std::string(QUARRIN_BIN_DIR) + "/libdemangle.so";

struct DemangleTest : ::testing::Test {
    void TearDown() override { ResetDemanglerForTest(QUARRIN_BIN_DIR); }
};

TEST_F(DemangleTest, DemanglesOnlyMangledNames) {
    ResetDemanglerForTest(QUARRIN_BIN_DIR);
    EXPECT_EQ(DemangleText("_ZN1D1fEv", 1), "D::f()");
    ZpDemangled d = DemangleToString("_ZN1D1fEv", 1);
    EXPECT_TRUE(d.demangled);
    EXPECT_EQ(d.text, "D::f()");
    // Includes names that begin with "_Z" but are not valid, so the prefix alone must not count as
    // success.
    for (const char* plain : {"i", "main", "_Z", "_Zxyz", ""}) {
        d = DemangleToString(plain, 1);
        EXPECT_FALSE(d.demangled) << plain;
        EXPECT_EQ(d.text, plain);
    }
    EXPECT_NE(LoadDemangler("_Z1fv", 0x10000), nullptr);
    EXPECT_NE(LoadDemangler("_Z1fv", 0), nullptr);
}

TEST_F(DemangleTest, ResultStaysOwnedPerThread) {
    ResetDemanglerForTest(QUARRIN_BIN_DIR);
    const char* a = LoadDemangler("_Z1fv", 1);
    ASSERT_NE(a, nullptr);
    const std::string first = a;
    LoadDemangler("_Z1gv", 1);
    EXPECT_EQ(first, "f()");
}

TEST_F(DemangleTest, MissingLibraryLeavesNamesAndIsNotRetried) {
    TempDir empty;
    ResetDemanglerForTest(empty.path);
    EXPECT_EQ(DemangleText("_ZN1D1fEv", 1), "_ZN1D1fEv");
    EXPECT_FALSE(DemangleToString("_ZN1D1fEv", 1).demangled);
    // The library appears after the first attempt has failed. The name stays mangled, since the
    // failure is remembered until the next reset.
    std::filesystem::copy_file(kLib, empty / "libdemangle.so");
    EXPECT_FALSE(DemangleToString("_ZN1D1fEv", 1).demangled);
}

TEST_F(DemangleTest, PlantedLibraryInTheWorkingFolderIsNotLoaded) {
    TempDir planted, empty;
    std::filesystem::copy_file(kLib, planted / "libdemangle.so");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(planted.path);
    // An empty folder, "." and an empty string: none of them may lead to the copy in the working
    // folder.
    for (const std::string& folder : {empty.path, std::string("."), std::string()}) {
        ResetDemanglerForTest(folder);
        EXPECT_FALSE(DemangleToString("_ZN1D1fEv", 1).demangled) << folder;
    }
    // Restored before the temporary folders are destroyed, as the process would otherwise still be
    // inside one.
    std::filesystem::current_path(cwd);
}

TEST_F(DemangleTest, HostileNamesGiveATextOrNone) {
    ResetDemanglerForTest(QUARRIN_BIN_DIR);
    std::vector<std::string> names;
    names.push_back("_Z" + std::string(100000, 'P') + "i");
    std::string nested = "_Z";
    for (int i = 0; i < 20000; ++i) nested += "N1a";
    names.push_back(nested);
    names.push_back("_Z" + std::string(50000, 'S') + "_");
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        std::string s = "_Z";
        const int len = 1 + static_cast<int>(rng() % 200);
        // Bytes run from 1 to 255. A zero would cut the name short when it is passed as a C
        // string.
        for (int i = 0; i < len; ++i) s += static_cast<char>(1 + rng() % 255);
        names.push_back(s);
    }
    for (const auto& name : names) {
        const ZpDemangled d = DemangleToString(name.c_str(), 1);
        // No particular result is demanded: the call has to return, and an undemangled name must
        // equal its input.
        if (!d.demangled) EXPECT_EQ(d.text, name);
    }
}

}  // namespace
