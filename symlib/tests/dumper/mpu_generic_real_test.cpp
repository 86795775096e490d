// The x86-64 fixture through the system objdump, checked against objdump's
// own listing and readelf's symbol table.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu_dumper/mpu_generic.h"
#include "tests/support/outside_programs.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

class RealMpu : public Mpu_Generic {
public:
    using Mpu_Generic::Mpu_Generic;
    const DasmListing& Lines() {
        EnsureListing();
        return m_lines;
    }
    const std::vector<ListingRelation>& Relations() {
        EnsureListing();
        return m_relations;
    }
};

std::string Capture(const std::vector<std::string>& argv) {
    platform::ProcessResult r = outside::Run(argv);
    EXPECT_TRUE(r.Succeeded()) << argv[0] << ": " << r.err;
    return r.out;
}

TEST(MpuGenericReal, X86ListingMatchesObjdumpAndReadelf) {
    const std::string objdump = outside::Path("objdump");
    ASSERT_FALSE(objdump.empty());
    const std::string elf = std::string(QUARRIN_FIXTURES) + "/x86_64/c-O0.elf";

    // The oracle: instruction lines and labels of the same listing.
    std::istringstream listing(Capture({"objdump", "--demangle", "-d", elf}));
    const std::regex insn(R"(^ *[0-9a-f]+:\t.*)"), label(R"(^([0-9a-f]+) <(.*)>:$)");
    size_t insnLines = 0;
    std::vector<uint64_t> labels;
    for (std::string line; std::getline(listing, line);) {
        std::smatch m;
        if (std::regex_match(line, insn)) ++insnLines;
        if (std::regex_match(line, m, label)) labels.push_back(std::stoull(m[1], nullptr, 16));
    }
    ASSERT_GT(insnLines, 20u);

    uint64_t mainAddr = 0, mainSize = 0;
    std::istringstream symbols(Capture({"readelf", "-sW", elf}));
    for (std::string line; std::getline(symbols, line);) {
        std::istringstream f(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        f >> num >> value >> size >> type >> bind >> vis >> ndx >> name;
        if (type == "FUNC" && name == "main") {
            mainAddr = std::stoull(value, nullptr, 16);
            mainSize = std::stoull(size, nullptr, 0);
        }
    }
    ASSERT_NE(mainAddr, 0u);

    Mpu_Generic::SetDumperSetting("objdump", objdump);
    FakeReader reader;
    reader.machine = 62;
    RealMpu mpu(&reader);
    ASSERT_TRUE(mpu.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
    Mpu_Generic::SetDumperSetting("objdump", "");

    EXPECT_EQ(mpu.Lines().size(), insnLines);
    std::vector<uint64_t> funcs;
    for (const ListingRelation& r : mpu.Relations())
        if (r.kind == ZCK_FUNC) funcs.push_back(r.fromAddr);
    EXPECT_EQ(funcs, labels);

    ZpSymNode main;
    main.m_Id = 0x0400000000000001;
    main.kind = 14;
    main.address = mainAddr;
    main.size = mainSize;
    ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(main);
    ASSERT_FALSE(lines.IsEmpty());
    EXPECT_EQ(lines[0].addr.address, mainAddr);
    EXPECT_LT(lines[lines.GetSize() - 1].addr.address, mainAddr + mainSize);
    for (const Zp_Dasm& d : lines) EXPECT_FALSE(d.codeText.empty());
}

// Every instruction line and every function's lines of the real x86-64
// fixtures, field by field, against objdump's own listing and readelf's
// function symbols.
TEST(MpuGenericReal, X86LinesAndFunctionLinesEqualTheListing) {
    const std::string objdump = outside::Path("objdump");
    ASSERT_FALSE(objdump.empty());
    struct Line {
        uint64_t address;
        std::string code, text;
    };
    for (const char* name : {"c-O0", "c-O2", "c-O2-stripped", "cpp-O0", "cpp-O2", "pie-c-O0", "pie-c-O2",
                             "pie-cpp-O0", "pie-cpp-O2"}) {
        SCOPED_TRACE(name);
        const std::string elf = std::string(QUARRIN_FIXTURES) + "/x86_64/" + name + ".elf";
        std::vector<Line> expected;
        std::istringstream listing(Capture({"objdump", "--demangle", "-d", elf}));
        const std::regex insn(R"(^ *([0-9a-f]+):\t(.*)$)");
        for (std::string line; std::getline(listing, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, insn)) continue;
            std::vector<std::string> fields;
            std::istringstream rest(m[2].str());
            for (std::string f; std::getline(rest, f, '\t');)
                if (!f.empty()) fields.push_back(f);
            Line l{std::stoull(m[1], nullptr, 16), fields.size() > 0 ? fields[0] : "", fields.size() > 1 ? fields[1] : ""};
            if (fields.size() > 2) l.text += " " + fields[2];
            expected.push_back(l);
        }
        ASSERT_GT(expected.size(), 20u);

        Mpu_Generic::SetDumperSetting("objdump", objdump);
        FakeReader reader;
        reader.machine = 62;
        RealMpu mpu(&reader);
        ASSERT_TRUE(mpu.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
        ASSERT_EQ(mpu.Lines().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(mpu.Lines().Address(i), expected[i].address) << i;
            ASSERT_EQ(mpu.Lines().Code(i), expected[i].code) << i;
            ASSERT_EQ(mpu.Lines().Text(i), expected[i].text) << i;
        }

        std::istringstream symbols(Capture({"readelf", "-sW", elf}));
        uint64_t id = 1;
        size_t functions = 0;
        for (std::string line; std::getline(symbols, line);) {
            std::istringstream f(line);
            std::string num, value, size, type;
            f >> num >> value >> size >> type;
            if (type != "FUNC") continue;
            ZpSymNode node;
            node.m_Id = id++;
            node.kind = 14;
            node.address = std::stoull(value, nullptr, 16);
            node.size = std::stoull(size, nullptr, 0);
            if (node.size == 0 || node.address == 0) continue;
            std::vector<const Line*> want;
            for (const Line& l : expected)
                if (l.address >= node.address && l.address - node.address < node.size) want.push_back(&l);
            if (want.empty()) continue;
            ZpArray<Zp_Dasm>& got = mpu.DisAssembleForFunc(node);
            ASSERT_EQ(static_cast<size_t>(got.GetSize()), want.size()) << value;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].addr.address, want[i]->address);
                EXPECT_EQ(got[i].codeText, want[i]->code);
                EXPECT_EQ(got[i].asmText, want[i]->text);
            }
            ++functions;
        }
        if (std::string(name).find("stripped") == std::string::npos) {
            EXPECT_GT(functions, 3u);
        }
        Mpu_Generic::SetDumperSetting("objdump", "");
    }
}

}  // namespace
