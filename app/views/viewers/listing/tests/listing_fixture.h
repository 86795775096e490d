// A real build opened for the listing tests, its controller, and objdump's
// and readelf's view of the same object as the oracle.
#pragma once

#include "views/viewers/listing/listing_program.h"
#include "views/viewers/listing/prog_ctrl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "symlib/zp_program.h"
#include "symlib/zp_source_folder.h"
#include "symlib/zp_standard_readers.h"
#include "tests/support/outside_programs.h"

namespace listing_test {

// Opens a real fixture object for the listing tests and reads the same object through objdump and
// readelf, so that a test can compare the listing with independent answers. The two parsers turn
// tool output into instructions with source positions and into functions by name. The test fixture
// works on the process-wide manager, so its globals are reset both before a build is opened and
// after it is closed.
inline std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

struct OracleInsn {
    std::uint64_t address = 0;
    std::string file;  // objdump -dl's file of the instruction ("" before any)
    int line = 0;
};

// objdump -dl: every instruction in order with the source position in front of it.
inline std::vector<OracleInsn> ObjdumpLines(const std::string& elf) {
    std::vector<OracleInsn> out;
    const std::string text = outside::Output({"objdump", "-dl", "--no-show-raw-insn", elf});
    std::string file;
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string row = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (row.empty()) continue;
        if (row[0] == '/' || row[0] == '.') {
            const auto colon = row.rfind(':');
            if (colon != std::string::npos) {
                file = row.substr(0, colon);
                line = std::atoi(row.c_str() + colon + 1);
                const auto sp = file.find(' ');
                if (sp != std::string::npos) file = file.substr(0, sp);
            }
            continue;
        }
        if (row.find(">:") != std::string::npos && row[0] != ' ') {
            // A symbol header starts without a position, so code lacking line information does not
            // inherit the last line of the function before it.
            file.clear();
            line = 0;
            continue;
        }
        const auto colon = row.find(':');
        if (row[0] != ' ' || colon == std::string::npos) continue;
        char* e = nullptr;
        const unsigned long long a = std::strtoull(row.c_str(), &e, 16);
        // An instruction row has a hex address directly followed by a colon, as in "  1139:";
        // other indented rows are dropped here.
        if (e == row.c_str() || *e != ':') continue;
        if (row.find("(bad)") != std::string::npos) continue;
        // objdump prints a position only when it changes, so the last one read applies to each
        // instruction until the next.
        out.push_back({a, file, line});
    }
    return out;
}

struct OracleSymbol {
    std::uint64_t value = 0, size = 0;
};
// readelf -sW: functions by name.
inline std::map<std::string, OracleSymbol> Functions(const std::string& elf) {
    std::map<std::string, OracleSymbol> out;
    const std::string text = outside::Output({"readelf", "-sW", elf});
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string row = text.substr(pos, end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (row.find(" FUNC ") == std::string::npos) continue;
        char num[16], name[256] = {};
        unsigned long long value = 0, size = 0;
        char type[16], bind[16], vis[16], ndx[16];
        // All eight columns must be read, so a function row without a name is skipped. The widths
        // leave room for the terminating zero. If a name occurs twice, the later row replaces the
        // earlier.
        if (std::sscanf(row.c_str(), "%15s %llx %llu %15s %15s %15s %15s %255s", num, &value, &size, type, bind, vis,
                        ndx, name) == 8)
            out[name] = {value, size};
    }
    return out;
}

// The analysed build opened on the object, its listing program and a controller
// that finds the fixture sources by the folder search.
class BuildFixture : public ::testing::Test {
protected:
    void OpenBuild(const std::string& rel, const std::string& sourceFolder = "src") {
        // Clears what an earlier test left in the shared manager; the readers are registered
        // before Open, which needs them to read the object.
        ResetZpProgramGlobalsForTest();
        ZpRegisterStandardReaders();
        elf = Fixture(rel);
        ZPManager::Instance().Analysed().Open(elf);
        ZPManager::Instance().Analysed().StartAnalysis(false);
        program = MakeZpListingProgram(ZPManager::Instance().Analysed(), true);
        ctrl = std::make_unique<ProgCtrl>("~tempasm1.tmp", "/tmp/~tempasm1");
        // The controller gets a plain pointer, while the fixture keeps ownership of the program.
        ctrl->SetPrograms(program.get(), nullptr);
        ctrl->SourceFolders().Add(Fixture(sourceFolder));
        tag = program->Tag();
    }
    void TearDown() override {
        // The order matters: the controller goes before the program it points to, and the program
        // before the build it was made from is closed.
        ctrl.reset();
        program.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
    std::string elf, tag;
    std::unique_ptr<ListingProgram> program;
    std::unique_ptr<ProgCtrl> ctrl;
};

}  // namespace listing_test
