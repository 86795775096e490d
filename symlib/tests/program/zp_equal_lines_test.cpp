// The build comparison answers a line pair of equal texts without asking the
// analyser: every analyser's rule must hold each real instruction text equal
// to itself, with and without the value operands.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mpu_dumper/mpu_rl78.h"
#include "mpu_dumper/mpu_rx.h"
#include "mpu_dumper/mpu_v800.h"
#include "mpu_sh/mpu_sh.h"
#include "mpu_tricore/mpu_tricore.h"
#include "support/mpu_v800_family_reader.h"
#include "zp_error.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

void ExpectEachTextEqualToItself(Mpu& mpu, const std::vector<std::string>& texts) {
    for (const std::string& t : texts)
        for (std::uint32_t flag : {0u, 1u}) EXPECT_TRUE(mpu.CompareOperands(t.c_str(), t.c_str(), flag)) << t << " " << flag;
}

// The instruction texts of every function as the comparison reads them.
TEST(EqualLines, EveryAnalyserHoldsTheTextsOfARealBuildEqual) {
    ZpRegisterStandardReaders();
    for (const char* file : {"dwarfsyms/x86_64-c-O2.elf", "dwarfsyms/x86_64-cpp-O0.elf", "dwarfsyms/thumb-c-O2.elf",
                             "arm/arm-cpp-O2.elf", "dwarfsyms/a64-c-O2.elf"}) {
        SCOPED_TRACE(file);
        CZpProgram program;
        program.Open(Fixture(file));
        program.StartAnalysis(false);
        ASSERT_NE(program.reader(), nullptr);
        Mpu* mpu = program.reader()->m_mpu.get();
        ASSERT_NE(mpu, nullptr);
        std::vector<std::string> texts;
        for (const ZpSymNode& f : *program.GetNFunctions()) {
            std::vector<std::string_view> listed;
            try {
                if (program.reader()->FuncAsmTexts(f, listed)) {
                    texts.insert(texts.end(), listed.begin(), listed.end());
                    continue;
                }
                for (const Zp_Dasm& line : program.reader()->DisAssembleForFunc(f)) texts.push_back(line.asmText);
            } catch (const ZEPSymLibException&) {
                // No code of its own: the comparison has no lines to set against each other.
            }
        }
        EXPECT_GT(texts.size(), 20u);
        ExpectEachTextEqualToItself(*mpu, texts);
    }
}

// The analysers whose dumpers are not in the base packages: the texts of
// their recorded listings.
TEST(EqualLines, TheDumperAnalysersHoldTheirRecordedListingsEqual) {
    FamilyReader reader;
    Mpu_V800 v800(&reader);
    Mpu_RL78 rl78(&reader);
    Mpu_RX rx(&reader);
    Mpu_TriCore tricore(&reader);
    Mpu_SH sh(&reader);
    struct Case {
        Mpu* mpu;
        const char* listing;
    } cases[] = {{&v800, "rh850/real/stdout.txt"},
                 {&rl78, "rl78/real/stdout.txt"},
                 {&rx, "rx/real/stdout.txt"},
                 {&tricore, "tricore/prog/stdout.txt"},
                 {&sh, "shmpu/sh-c-O2.objdump.txt"},
                 {&sh, "shmpu/sh-cpp-O2.objdump.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        std::ifstream in(Fixture(c.listing));
        ASSERT_TRUE(in) << c.listing;
        std::vector<std::string> texts;
        std::string line;
        while (std::getline(in, line)) {
            // "  addr:<TAB>bytes<TAB>instruction"
            const size_t first = line.find(":\t");
            const size_t second = first == std::string::npos ? first : line.find('\t', first + 2);
            if (second != std::string::npos) texts.push_back(line.substr(second + 1));
        }
        EXPECT_GT(texts.size(), 8u);
        ExpectEachTextEqualToItself(*c.mpu, texts);
    }
}

}  // namespace
