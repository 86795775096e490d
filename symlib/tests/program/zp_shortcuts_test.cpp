// Shortcuts that must answer as the plain rule does. The build comparison
// answers a line pair of equal texts without asking the analyser: every
// analyser's rule must hold each real instruction text equal to itself, with
// and without the value operands. The name order looks each text up once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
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

std::string ShortcutFixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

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
        program.Open(ShortcutFixture(file));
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
        std::ifstream in(ShortcutFixture(c.listing));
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

namespace {

// The name order sorts places with each text looked up once: the order is the
// one of the nodes sorted by the plain comparison, real names and a table.
TEST(NameOrder, TextsLookedUpOnceSortAsThePlainComparison) {
    ZpRegisterStandardReaders();
    auto plainLess = [](const ZpSymNode& a, const ZpSymNode& b) {
        const char* ta = CZpProgram::IdToStr(a.nameId);
        const char* tb = CZpProgram::IdToStr(b.nameId);
        if (ta != tb && ta && tb) {
            if (const int c = std::strcmp(ta, tb)) return c < 0;
        } else if (ta != tb) {
            return ta == nullptr;
        }
        const uint64_t qa = (a.nameId >> 32) & 0xFFFFFFF, qb = (b.nameId >> 32) & 0xFFFFFFF;
        if (qa != qb) return qa < qb;
        return a.address < b.address;
    };
    auto ids = [](const ZpNodeList& l) {
        std::vector<uint64_t> v;
        for (const ZpSymNode& n : l) v.push_back(n.m_Id);
        return v;
    };
    for (const char* file : {"dwarfsyms/x86_64-cpp-O0.elf", "dwarfsyms/thumb-c-O2.elf", "arm/arm-cpp-O2.elf"}) {
        SCOPED_TRACE(file);
        CZpProgram program;
        program.Open(ShortcutFixture(file));
        program.StartAnalysis(false);
        ZpNodeList list;
        for (const ZpSymNode& n : *program.GetNFunctions()) list.Add(n);
        for (const ZpSymNode& n : *program.GetNVariables()) list.Add(n);
        // Equal names with other prefix bits and addresses, and nodes without a name.
        const uint64_t twin = list.GetSize() ? list[0].nameId : 0;
        for (uint64_t k = 0; k < 4; ++k) {
            ZpSymNode n;
            n.m_Id = 900000 + k;
            n.nameId = k < 2 ? twin | ((k + 1) << 44) : 0;
            n.address = 0x40 - k;
            list.Add(n);
        }
        ASSERT_GT(list.GetSize(), 20);
        std::mt19937 shuffle(7);
        std::shuffle(list.begin(), list.end(), shuffle);
        ZpNodeList plain = list;
        std::sort(plain.begin(), plain.end(), plainLess);
        CZpProgram::SortByName(&list);
        EXPECT_EQ(ids(list), ids(plain));
    }
}

}  // namespace
