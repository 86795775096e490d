// AArch64 analysis of the hand-written fixtures (tests/fixtures/a64/analyse)
// through the ELF reader: every record of every function, the stack start
// and tracing.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "mpu_aarch64_elf_images.h"

extern uint32_t G_trace;

namespace {
std::string Fixture(const std::string& name) { return std::string(QUARRIN_FIXTURES) + "/a64/" + name; }

struct Analysed : A64OpenedElf {
    explicit Analysed(const std::string& file) : A64OpenedElf(Fixture(file)) { mpu->Analysis(); }
    std::string NameOf(uint64_t id) {
        ZpSymNode n;
        if (!reader->GetSymNodeById(id, n)) return "";
        const char* t = names.IdToStr(n.nameId);
        return t ? t : "";
    }
    // kind, from address, from node's name, to node's name, stack
    using Row = std::tuple<uint32_t, uint64_t, std::string, std::string, uint32_t>;
    std::vector<Row> Rows() {
        ZpArray<Zp_CallInf>* out = nullptr;
        mpu->GetCallInf(out, true);
        std::vector<Row> rows;
        for (const Zp_CallInf& r : *out)
            rows.emplace_back(r.kind, r.from.address, NameOf(r.fromNode), NameOf(r.toNode), r.stackDepth);
        return rows;
    }
};

using Row = Analysed::Row;
}  // namespace

TEST(A64AnalysisFixture, EdgeCasesOfTheWalk) {
    Analysed a("analyse/edges.elf");
    const std::vector<Row> want = {
        {ZCK_FUNC, 0x400000, "leaf", "", 0},
        {ZCK_FUNC, 0x400004, "call_leaf", "", 0},
        {ZCK_CALL, 0x400004, "call_leaf", "leaf", 0},  // BL; RET
        {ZCK_FUNC, 0x40000c, "frame64", "", 64},
        {ZCK_CALL, 0x400010, "frame64", "leaf", 64},   // the depth at the BL
        {ZCK_FUNC, 0x40001c, "local_branch", "", 0},   // a branch inside: nothing
        {ZCK_FUNC, 0x400028, "tail_call", "", 0},
        {ZCK_CALB, 0x400028, "tail_call", "leaf", 0},
        {ZCK_FUNC, 0x40002c, "load_global", "", 0},
        {ZCK_RED, 0x400030, "load_global", "counter", 0},
        {ZCK_FUNC, 0x400038, "load_pool", "", 0},      // its own literal: nothing
        {ZCK_FUNC, 0x400044, "store_ro", "", 0},       // a store to .rodata: nothing
        {ZCK_FUNC, 0x400054, "store_data", "", 0},
        {ZCK_WRT, 0x40005c, "store_data", "counter", 0},
        {ZCK_FUNC, 0x400064, "data_inside", "", 0},    // the "blr x4" data word is skipped
        {ZCK_REF, 0x400068, "data_inside", "leaf", 0},
        {ZCK_FUNC, 0x40007c, "data_at_end", "", 0},    // data at the end stops the walk
        {ZCK_REF, 0x400080, "data_at_end", "leaf", 0},
        // The reader keeps function symbols on their word: odd_start is
        // walked from 0x400090 (the fake-reader cases hold the odd address).
        {ZCK_FUNC, 0x400090, "odd_start", "", 0},
        {ZCK_CALL, 0x400094, "odd_start", "leaf", 0},
        {ZCK_FUNC, 0x40009c, "pop_only", "", 0},
        {ZCK_FUNC, 0x4000a4, "_start", "", 0},
        {ZCK_CALL, 0x4000a4, "_start", "call_leaf", 0},
    };
    std::vector<Row> got = a.Rows();
    EXPECT_EQ(got, want);
    EXPECT_EQ(a.mpu->GetFuncStackSize(a.reader->GetSymNodeIdByAddr(0x40000c, 0)), 64);
}

TEST(A64AnalysisFixture, ReferencesAndRegisterValues) {
    Analysed a("analyse/refs.elf");
    const std::vector<Row> want = {
        {ZCK_FUNC, 0x400000, "target", "", 0},
        {ZCK_FUNC, 0x400004, "other", "", 0},
        {ZCK_FUNC, 0x400008, "ref_global", "", 0},
        {ZCK_REF, 0x40000c, "ref_global", "slot", 0},    // from the ADD, not the ADRP
        {ZCK_FUNC, 0x400014, "ref_literal", "", 0},
        {ZCK_REF, 0x400014, "ref_literal", "target", 0}, // the literal holds target's address
        {ZCK_FUNC, 0x400028, "call_built", "", 0},
        {ZCK_REF, 0x40002c, "call_built", "target", 0},
        {ZCK_CALL, 0x400030, "call_built", "target", 0}, // BLR through ADRP + ADD
        {ZCK_FUNC, 0x400038, "args_lost", "", 0},
        {ZCK_REF, 0x40003c, "args_lost", "target", 0},
        {ZCK_REF, 0x400044, "args_lost", "other", 0},
        {ZCK_CALL, 0x400048, "args_lost", "target", 0},  // BL: X0-X3 forgotten, BLR X0 nothing
        {ZCK_CALL, 0x400050, "args_lost", "other", 0},   // BLR X4 keeps its value
        {ZCK_FUNC, 0x400058, "put_pointer", "", 0},
        {ZCK_REF, 0x400060, "put_pointer", "other", 0},
        {ZCK_WRT, 0x400064, "put_pointer", "slot", 0},
        {ZCK_FUNC, 0x40006c, "call_pointer", "", 0},
        {ZCK_RED, 0x400070, "call_pointer", "slot", 0},
        {ZCK_CALL, 0x400074, "call_pointer", "other", 0}, // the stored pointer, through memory
        {ZCK_FUNC, 0x40007c, "via_link", "", 0},          // X30 holds the end marker
        {ZCK_FUNC, 0x400088, "_start", "", 0},
        {ZCK_CALL, 0x400088, "_start", "put_pointer", 0},
    };
    EXPECT_EQ(a.Rows(), want);
}

TEST(A64AnalysisFixture, StackAddressesNeverNameASymbol) {
    Analysed a("analyse/refs.elf");
    EXPECT_EQ(a.mpu->StackBottom(), 0x80000u);  // base 0 below the sections
    const uint64_t sp = a.mpu->StartSP();
    EXPECT_EQ(sp % 16, 0u);
    for (int64_t d = -4096; d <= 4096; d += 4) {
        EXPECT_EQ(a.reader->GetSymNodeIdByAddr(sp + d, 2), 0u) << d;
        EXPECT_EQ(a.reader->GetSymNodeIdByAddr(sp + d, 0), 0u) << d;
    }
}

TEST(A64AnalysisFixture, TracingChangesNoRecord) {
    for (const char* file : {"analyse/edges.elf", "analyse/refs.elf"}) {
        const std::vector<Row> quiet = Analysed(file).Rows();
        const uint32_t saved = G_trace;
        G_trace = 0x242;
        testing::internal::CaptureStdout();
        std::vector<Row> traced = Analysed(file).Rows();
        const std::string out = testing::internal::GetCapturedStdout();
        G_trace = saved;
        EXPECT_EQ(traced, quiet) << file;
        EXPECT_NE(out.find("Set Stack Memory: "), std::string::npos);
        EXPECT_NE(out.find("adr=0x400000 stacksz 0\n"), std::string::npos);
    }
}

namespace {
// "file.c:line:col:name<TAB>size<TAB>static" lines of one build's .su files.
std::vector<std::pair<std::string, int>> StaticFrames(const std::string& folder) {
    std::vector<std::pair<std::string, int>> out;
    for (const char* unit : {"start", "ops", "inline", "main"}) {
        std::ifstream in(Fixture("calls/" + folder + "/" + unit + ".su"));
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos || line.find("\tstatic") == std::string::npos) continue;
            const size_t colon = line.rfind(':', tab);
            out.emplace_back(line.substr(colon + 1, tab - colon - 1), std::stoi(line.substr(tab + 1)));
        }
    }
    return out;
}
// gcc's .su drops the clone numbers of the symbol ("fill.constprop.0.isra.0").
std::string WithoutCloneNumbers(const std::string& name) {
    std::string out;
    size_t i = 0;
    while (i < name.size()) {
        if (name[i] == '.' && i + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1]))) {
            ++i;
            while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
            continue;
        }
        out += name[i++];
    }
    return out;
}
}  // namespace

TEST(A64AnalysisOracle, StackOfEveryStaticFrameEqualsGcc) {
    for (const char* folder : {"plain", "omitfp"}) {
        Analysed a("calls/" + std::string(folder) + "/program.elf");
        std::map<std::string, uint64_t> ids;
        for (const ZpNodeMap* map : {&a.reader->SymNodes(), &a.reader->LabelNodes()})
            for (const auto& [id, n] : *map) {
                const char* t = a.names.IdToStr(n.nameId);
                if (t && !ids.count(WithoutCloneNumbers(t))) ids[WithoutCloneNumbers(t)] = id;
            }
        const auto frames = StaticFrames(folder);
        ASSERT_FALSE(frames.empty()) << folder;
        for (const auto& [name, size] : frames) {
            auto it = ids.find(name);
            // The reader makes no node for gcc's clone symbols ("x.isra.0").
            if (it == ids.end() && name.find('.') != std::string::npos) continue;
            ASSERT_NE(it, ids.end()) << folder << " " << name;
            EXPECT_EQ(a.mpu->GetFuncStackSize(it->second), size) << folder << " " << name;
        }
    }
}
