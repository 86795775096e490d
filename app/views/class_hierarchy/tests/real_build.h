// The builds of the class fixtures, opened from the real objects.
#pragma once

#include "views/class_hierarchy/class_program.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>

namespace classtest {

inline std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

class RealClasses : public ::testing::Test {
protected:
    void TearDown() override {
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
    ZpClassProgram Open(const std::string& object) {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture(object));
        b1.StartAnalysis(false);
        return ZpClassProgram(b1);
    }
    // Build 2 read from a copy of its own, so that the two object paths differ.
    void OpenSecond(const std::string& object) {
        const std::string folder = ::testing::TempDir() + "classes-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        const std::string copy = folder + "/" + std::filesystem::path(object).filename().string();
        std::filesystem::copy_file(Fixture(object), copy, std::filesystem::copy_options::overwrite_existing);
        CZpParam param;
        param.partner = &ZPManager::Instance().Analysed();
        CZpProgram& b2 = ZPManager::Instance().Comparison();
        b2.Open(copy, &param);
        b2.StartAnalysis(false);
    }
    // The class of that full name, 0 when the build has none.
    static std::uint64_t ClassNamed(ClassProgram& program, const std::string& name) {
        for (const ClassRelationRow& r : program.ClassRelations()) {
            if (program.Name(r.classId, false) == name) return r.classId;
            if (r.baseId && program.Name(r.baseId, false) == name) return r.baseId;
        }
        return 0;
    }
};

}  // namespace classtest
