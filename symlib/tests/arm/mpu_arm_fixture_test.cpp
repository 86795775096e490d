// The ARM analyser on real programs (tests/fixtures/armmpu) through the ELF
// reader: gcc's call graph and stack usage and objdump's listing as the
// oracles, data relations, the error paths and the frame-table fallback.
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "logging/log.h"
#include "mpu_arm/mpu_arm.h"
#include "mpu_memory.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_standard_readers.h"
#include "zp_str_id_map.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tests/support/outside_programs.h"

extern uint32_t G_trace;

namespace fs = std::filesystem;

namespace {

std::string ArmMpuFixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/armmpu/" + rel; }

class PeekArm : public Mpu_ARM {
public:
    using Mpu_ARM::Mpu_ARM;
    MpuMemory* Mem() { return m_pMemory.get(); }
    ZpArray<Zp_CallInf>* Store() { return m_pCallInf.get(); }
    bool HasStackSize(uint64_t id) const { return m_funcStackSize.count(id) != 0; }
    // A store for AnalysisInSec called on its own.
    void NewStore() { m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>(); }
    using Mpu_ARM::ListBodiesInTwo;
    using Mpu_ARM::ListBody;
};

using ArmLogCapture = TestLog;

// The code of a thrown library error; 0 when nothing was thrown.
int ThrownCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZEPSymLibException& e) {
        const char* const* file = boost::get_error_info<boost::throw_file>(e);
        EXPECT_TRUE(file && std::string(*file) == "symlib\\mpu_arm");
        return ZpErrorCode(e);
    }
    return 0;
}

// One program opened and analysed as the application does it.
struct Opened {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<CZpElfDwarf> r;
    ZpMpuFactory saved;
    bool savedPrefer = CZpObjModuleFormat::PreferDebugInfo();
    // preferDebugInfo false: the label symbols stand for the functions (a
    // file whose only debugging information is an assembler unit).
    explicit Opened(const std::string& path, bool preferDebugInfo = true) {
        ZpRegisterStandardReaders();
        saved = ZpMpuFactoryTable().at(kZpEmArm).make;
        ZpMpuFactoryTable().at(kZpEmArm).make = [](CZpElfDwarf* reader) { return std::unique_ptr<Mpu>(new PeekArm(reader)); };
        r = std::make_unique<CZpElfDwarf>(path);
        r->SetStrIdMaps(&types, &names, &attrs, &paths);
        r->SetPreferDebugInfo(preferDebugInfo);
        r->PreAnalysis();
        r->StartAnalysis(false);
    }
    ~Opened() {
        r->SetPreferDebugInfo(savedPrefer);
        ZpMpuFactoryTable().at(kZpEmArm).make = saved;
    }
    PeekArm& mpu() { return *static_cast<PeekArm*>(r->m_mpu.get()); }
    std::string Name(uint64_t id) {
        ZpSymNode n;
        if (!r->GetSymNodeById(id, n)) return "";
        const char* t = names.IdToStr(n.nameId);
        return t ? t : "";
    }
    // Function nodes by name.
    std::map<std::string, ZpSymNode> Functions() {
        std::map<std::string, ZpSymNode> out;
        for (const auto& [id, n] : r->SymNodes()) {
            if (n.kind != ZK_FNC && n.kind != ZK_IFN && n.kind != ZK_UFN) continue;
            const char* t = names.IdToStr(n.nameId);
            if (t && n.size != 0 && !out.count(t)) out[t] = n;
        }
        return out;
    }
    const ZpArray<Zp_CallInf>& Rows() {
        ZpArray<Zp_CallInf>* out = nullptr;
        mpu().GetCallInf(out, true);
        EXPECT_NE(out, nullptr);
        return *out;
    }
    // (kind, from function, to symbol) of every row but FUNC.
    std::set<std::tuple<uint32_t, std::string, std::string>> Relations() {
        std::set<std::tuple<uint32_t, std::string, std::string>> out;
        for (const Zp_CallInf& c : Rows())
            if (c.kind != ZCK_FUNC) out.emplace(c.kind, Name(c.fromNode), Name(c.toNode));
        return out;
    }
};

// gcc's truth of one build folder: direct edges between the functions the
// sources define, and the static frame sizes.
struct Truth {
    std::set<std::string> defined;
    std::set<std::pair<std::string, std::string>> edges;
    std::map<std::string, int> frames;
};

std::string AfterColon(const std::string& s) {
    const size_t c = s.rfind(':');
    return c == std::string::npos ? s : s.substr(c + 1);
}

Truth ReadTruth(const std::string& folder) {
    Truth t;
    const std::regex node(R"re(node: \{ title: "([^"]*)" label: "[^"]*"( shape : ellipse)? \})re");
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
    std::vector<std::pair<std::string, std::string>> raw;
    for (const auto& e : fs::directory_iterator(ArmMpuFixture(folder))) {
        std::ifstream in(e.path());
        if (e.path().extension() == ".ci") {
            for (std::string line; std::getline(in, line);) {
                std::smatch m;
                if (std::regex_search(line, m, node) && !m[2].matched)
                    t.defined.insert(AfterColon(m[1]));
                else if (std::regex_search(line, m, edge))
                    raw.emplace_back(AfterColon(m[1]), AfterColon(m[2]));
            }
        } else if (e.path().extension() == ".su") {
            // "ops.c:12:12:leaf<TAB>0<TAB>static"
            for (std::string line; std::getline(in, line);) {
                const size_t t1 = line.find('\t'), t2 = line.rfind('\t');
                if (t1 == std::string::npos || line.substr(t2 + 1) != "static") continue;
                t.frames[AfterColon(line.substr(0, t1))] = std::stoi(line.substr(t1 + 1, t2 - t1 - 1));
            }
        }
    }
    for (const auto& [from, to] : raw)
        if (t.defined.count(from) && t.defined.count(to)) t.edges.emplace(from, to);
    return t;
}

// iw-*: ARM and Thumb objects in one program, linked for ARMv4T (the
// linker's interworking veneers) and for ARMv5TE with BLX.
const char* const kBuilds[] = {"thumb-O0",     "thumb-O2",  "arm-O2",   "arm-be8-O2",
                               "thumb-be8-O2", "iw-v4t-O2", "iw-blx-O2"};

bool Interworking(const std::string& build) { return build.rfind("iw-", 0) == 0; }

TEST(MpuArmFixture, CallsEqualTheCompilersDirectEdges) {
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const Truth truth = ReadTruth(build);
        ASSERT_FALSE(truth.edges.empty());
        ArmLogCapture log;
        Opened o(ArmMpuFixture(std::string(build) + "/program.elf"));
        // What each veneer passes control to: a call into a veneer is a call
        // of the veneer's target, which gcc knows by the target's name.
        std::map<uint64_t, std::set<std::string>> through;
        for (const Zp_CallInf& c : o.Rows())
            if ((c.kind == ZCK_CALL || c.kind == ZCK_CALB || c.kind == ZCK_CALX) && o.r->IsVeneer(c.fromNode))
                through[c.fromNode].insert(o.Name(c.toNode));
        std::set<std::pair<std::string, std::string>> calls;
        std::map<std::pair<std::string, std::string>, std::set<uint32_t>> kinds;
        for (const Zp_CallInf& c : o.Rows()) {
            if (c.kind != ZCK_CALL && c.kind != ZCK_CALB) continue;
            const std::string from = o.Name(c.fromNode);
            std::set<std::string> targets{o.Name(c.toNode)};
            if (o.r->IsVeneer(c.toNode)) targets = through[c.toNode];
            for (const std::string& to : targets) {
                if (!truth.defined.count(from) || !truth.defined.count(to)) continue;
                calls.emplace(from, to);
                kinds[{from, to}].insert(c.kind);
            }
        }
        EXPECT_EQ(calls, truth.edges);
        // A sibling call after the epilogue is a branch; at -O0 every call
        // links (and so does Thumb-1 code, which has no far branch).
        const bool optimised = std::string(build).find("O2") != std::string::npos && !Interworking(build);
        const std::set<uint32_t> tailKinds = kinds[std::make_pair("tail", "leaf")];
        const std::set<uint32_t> mainKinds = kinds[std::make_pair("main", "bump")];
        EXPECT_EQ(tailKinds, std::set<uint32_t>{optimised ? ZCK_CALB : ZCK_CALL});
        EXPECT_EQ(mainKinds, std::set<uint32_t>{ZCK_CALL});
        // Every walk ends well, also where a literal pool is the last
        // mapping region of its section.
        EXPECT_FALSE(log.Has("rcode=")) << build;
    }
}

TEST(MpuArmFixture, EveryStaticFrameIsTheFunctionsStackSize) {
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const Truth truth = ReadTruth(build);
        ASSERT_FALSE(truth.frames.empty());
        Opened o(ArmMpuFixture(std::string(build) + "/program.elf"));
        const auto functions = o.Functions();
        std::map<uint64_t, uint32_t> funcRow;
        std::map<uint64_t, std::set<uint32_t>> callDepths;
        for (const Zp_CallInf& c : o.Rows()) {
            if (c.kind == ZCK_FUNC) funcRow[c.fromNode] = c.stackDepth;
            if (c.kind == ZCK_CALL) callDepths[c.fromNode].insert(c.stackDepth);
        }
        for (const auto& [name, size] : truth.frames) {
            SCOPED_TRACE(name);
            auto it = functions.find(name);
            ASSERT_NE(it, functions.end());
            const uint64_t id = it->second.m_Id;
            EXPECT_EQ(o.mpu().GetFuncStackSize(id), size);
            EXPECT_EQ(funcRow[id], static_cast<uint32_t>(size));
            for (uint32_t depth : callDepths[id]) EXPECT_EQ(depth, static_cast<uint32_t>(size));
        }
        if (std::string(build) == "thumb-O2") EXPECT_EQ(truth.frames.at("scale"), 32);  // push 8 + vpush {d8-d10} 24
    }
}

TEST(MpuArmFixture, ReadsWritesAndReferencesOfTheGlobals) {
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        Opened o(ArmMpuFixture(std::string(build) + "/program.elf"));
        const auto rel = o.Relations();
        EXPECT_TRUE(rel.count({ZCK_RED, "leaf", "counter"}));
        EXPECT_TRUE(rel.count({ZCK_WRT, "bump", "counter"}));
        EXPECT_TRUE(rel.count({ZCK_RED, "bump", "counter"}));
        // pair[1]: a load through a register holding pair's address + 4.
        EXPECT_TRUE(rel.count({ZCK_RED, "second", "pair"}));
        EXPECT_TRUE(rel.count({ZCK_RED, "poke_rom", "rom_slot"}));
        // movw/movt in the ARMv7 build, a literal-pool load elsewhere.
        const bool movt = std::string(build) == "arm-be8-O2";
        EXPECT_TRUE(rel.count({movt ? ZCK_REFT : ZCK_REF, "leaf", "counter"}));
        for (const auto& [kind, from, to] : rel) {
            // A function's own literal pool is no read, and only data the
            // sources write is written: no stack slot, nothing in .rodata.
            if (kind == ZCK_RED) EXPECT_NE(from, to);
            if (kind == ZCK_WRT) EXPECT_EQ(to, "counter") << from;
        }
        for (const Zp_CallInf& c : o.Rows())
            if (c.kind == ZCK_WRT) EXPECT_NE(c.toNode, 0u) << std::hex << c.to.address;
    }
}

// objdump's listing of a build: address -> (code, text).
std::map<uint64_t, std::pair<std::string, std::string>> ObjdumpTable(const std::string& folder) {
    std::map<uint64_t, std::pair<std::string, std::string>> out;
    std::ifstream in(ArmMpuFixture(folder + "/objdump.tsv"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string a, code, text;
        std::getline(f, a, '\t');
        std::getline(f, code, '\t');
        std::getline(f, text);
        out[std::stoull(a, nullptr, 16)] = {code, text};
    }
    return out;
}

std::string FixtureMnemonic(const std::string& text) {
    std::string m = text.substr(0, text.find_first_of(" \t"));
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
    return m;
}

TEST(MpuArmFixture, ListingMatchesObjdump) {
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const auto table = ObjdumpTable(build);
        ASSERT_FALSE(table.empty());
        Opened o(ArmMpuFixture(std::string(build) + "/program.elf"));
        size_t compared = 0, same = 0, data = 0;
        std::string misses;
        std::set<uint64_t> listed;
        const auto functions = o.Functions();
        for (const auto& [name, f] : functions) {
            const ZpArray<Zp_Dasm>& lines = o.mpu().DisAssembleForFunc(f);
            EXPECT_FALSE(lines.IsEmpty()) << name;
            EXPECT_EQ(&o.mpu().DisAssembleForFunc(f), &lines) << name;
            for (const Zp_Dasm& l : lines) {
                auto it = table.find(l.addr.address);
                if (it == table.end()) continue;
                listed.insert(l.addr.address);
                const std::string want = FixtureMnemonic(it->second.second);
                if (want == ".word" || want == ".short" || want == ".byte") {
                    // Data items in the data byte order, also in BE-8 images.
                    ++data;
                    EXPECT_EQ(l.codeText, it->second.first)
                        << std::hex << l.addr.address << " " << l.asmText << " objdump " << it->second.second;
                    continue;
                }
                ++compared;
                if (FixtureMnemonic(l.asmText) == want)
                    ++same;
                else if (misses.size() < 2000)
                    misses += "\n" + std::to_string(l.addr.address) + " " + l.asmText + " | " + it->second.second;
            }
        }
        // Every line objdump shows inside a function is listed with it, its
        // literal pools included (the padding between functions is in none).
        std::string unlisted;
        for (const auto& [address, row] : table) {
            bool inside = false;
            for (const auto& [name, f] : functions)
                inside = inside || (address >= f.address && address < f.address + f.size);
            if (inside && !listed.count(address)) unlisted += " " + std::to_string(address) + ":" + row.second;
        }
        EXPECT_EQ(unlisted, "");
        // The program's range: from the first listed line to the last byte
        // of the last (the padding after the last function is in none).
        // Veneers are listed too, though they are no functions of the sources.
        for (size_t i = 0; i < o.mpu().m_lines.size(); ++i)
            if (table.count(o.mpu().m_lines.Address(i))) listed.insert(o.mpu().m_lines.Address(i));
        ASSERT_FALSE(listed.empty());
        uint64_t first = 0, last = 0;
        o.mpu().GetProgramAddressRange(first, last);
        std::string code = table.at(*listed.rbegin()).first;
        code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
        EXPECT_EQ(first, *listed.begin());
        EXPECT_EQ(last, *listed.rbegin() + code.size() / 2 - 1);
        EXPECT_GT(data, 0u);
        EXPECT_GE(same * 1000, compared * 999) << same << "/" << compared << misses;
    }
}


TEST(MpuArmFixture, MovwMovtPairOfAGlobalIsAnnotated) {
    Opened o(ArmMpuFixture("arm-be8-O2/program.elf"));
    const std::regex low(R"(^movw\tr\d+, 0x[0-9a-f]+\t; LOW<counter>$)");
    const std::regex high(R"(^movt\tr\d+, 0x[0-9a-f]+\t; HIGH<counter>$)");
    bool sawLow = false, sawHigh = false;
    for (const Zp_Dasm& l : o.mpu().DisAssembleForFunc(o.Functions().at("leaf"))) {
        sawLow = sawLow || std::regex_search(l.asmText, low);
        sawHigh = sawHigh || std::regex_search(l.asmText, high);
    }
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
}

TEST(MpuArmFixture, SectionChecksAndAFunctionOutsideTheMappingRegions) {
    Opened o(ArmMpuFixture("thumb-O2/program.elf"));
    PeekArm& mpu = o.mpu();
    ASSERT_FALSE(mpu.Mem()->m_execRegions.empty());
    const MpuMemRegion text = *mpu.Mem()->m_execRegions.front();
    ASSERT_NE(text.mappingSyms, nullptr);
    const ZpMappingSymList noMapping;
    const ZpLabelList noLabels;
    struct Case {
        const char* what;
        MpuMemRegion region;
        int32_t code;
    };
    std::vector<Case> cases = {{"no image", text, ZEPSymLibException::EC_SECDATA},
                               {"size 0", text, ZEPSymLibException::EC_SECDATA},
                               {"no mapping symbols", text, ZEPSymLibException::EC_MAPPINGSYM},
                               {"empty mapping list", text, ZEPSymLibException::EC_MAPPINGSYM},
                               {"no labels", text, ZEPSymLibException::EC_LABEL},
                               {"empty label list", text, ZEPSymLibException::EC_LABEL}};
    cases[0].region.image = nullptr;
    cases[1].region.size = 0;
    cases[2].region.mappingSyms = nullptr;
    cases[3].region.mappingSyms = &noMapping;
    cases[4].region.labels = nullptr;
    cases[5].region.labels = &noLabels;
    for (Case& c : cases) EXPECT_EQ(mpu.AnalysisInSec(&c.region), c.code) << c.what;
    EXPECT_EQ(mpu.AnalysisInSec(nullptr), -3000);

    // The mapping list begins after the first function: its walk fails,
    // what it recorded stays, its stack size is stored, the rest is walked.
    const auto functions = o.Functions();
    ZpSymNode first = functions.begin()->second;
    for (const auto& [name, f] : functions)
        if (f.address < first.address) first = f;
    ASSERT_EQ(first.address, text.address);
    ZpMappingSymList later;
    for (const CodeMapInf& m : *text.mappingSyms)
        if (m.address >= first.address + first.size) later.push_back(m);
    MpuMemRegion shifted = text;
    shifted.mappingSyms = &later;
    PeekArm fresh(o.r.get());
    fresh.SetMemory();
    fresh.NewStore();
    ArmLogCapture log;
    fresh.AnalysisInSec(&shifted);
    char text2152[96];
    std::snprintf(text2152, sizeof text2152, " Mpu_ARM::AnalysisInSec() rcode=-2152 in 0x%08llx-0x%08llx",
                  static_cast<unsigned long long>(first.address),
                  static_cast<unsigned long long>(first.address + first.size));
    EXPECT_TRUE(log.Has(text2152)) << text2152;
    EXPECT_TRUE(fresh.HasStackSize(first.m_Id));
    bool firstRow = false, laterCalls = false;
    for (const Zp_CallInf& c : *fresh.Store()) {
        if (c.kind == ZCK_FUNC && c.fromNode == first.m_Id) firstRow = true;
        if (c.kind == ZCK_CALL && c.fromNode == functions.at("early").m_Id) laterCalls = true;
    }
    EXPECT_TRUE(firstRow);
    EXPECT_TRUE(laterCalls);
}

TEST(MpuArmFixture, ProgramWithoutMappingSymbols) {
    ArmLogCapture log;
    Opened o(ArmMpuFixture("nomap.elf"));
    o.Rows();
    const MpuMemRegion* text = o.mpu().Mem()->m_execRegions.front();
    char line[96];
    std::snprintf(line, sizeof line, "Mpu::Analysis() nRet=ZEPSymLibException::EC_MAPPINGSYM secadr=%08llx",
                  static_cast<unsigned long long>(text->address));
    EXPECT_TRUE(log.Has(line)) << line;
    EXPECT_EQ(ThrownCode([&] { delete o.mpu().DisAssembleForFuncBody(o.Functions().at("leaf")); }), -2109);
    EXPECT_TRUE(log.Has("[SYM] Error -2109: "));
}

TEST(MpuArmFixture, ListingErrorsKeepWhatWasMade) {
    Opened o(ArmMpuFixture("arm-O2/program.elf"));
    PeekArm& mpu = o.mpu();
    o.Rows();
    ArmLogCapture log;
    ZpSymNode counter;
    for (const auto& [id, n] : o.r->SymNodes()) {
        const char* t = o.names.IdToStr(n.nameId);
        if (t && std::string(t) == "counter") counter = n;
    }
    ASSERT_EQ(o.Name(counter.m_Id), "counter");
    EXPECT_EQ(ThrownCode([&] { delete mpu.DisAssembleForFuncBody(counter); }), -2977);
    EXPECT_TRUE(log.Has("[SYM] Error -2977: "));

    ZpSymNode beyond = counter;
    beyond.m_Id = 0x7fff;
    beyond.address = 0xfffff000;
    EXPECT_EQ(ThrownCode([&] { mpu.DisAssembleForFunc(beyond); }), -2152);

    ASSERT_GT(mpu.m_lines.size(), 3u);
    const size_t n = mpu.m_lines.size();
    Zp_Addr at{mpu.m_lines[n - 3].addr.address, 0};
    ZpArray<Zp_Dasm> out;
    EXPECT_EQ(ThrownCode([&] { mpu.DisAssemble(at, 10, out, false); }), -2977);
    ASSERT_EQ(out.GetSize(), 3);
    EXPECT_EQ(out[2].addr.address, mpu.m_lines[n - 1].addr.address);
    // Fewer lines than remain: no error, the address moves on.
    ZpArray<Zp_Dasm> two;
    Zp_Addr from{mpu.m_lines[0].addr.address, 0};
    EXPECT_EQ(ThrownCode([&] { mpu.DisAssemble(from, 2, two, false); }), 0);
    EXPECT_EQ(from.address, mpu.m_lines[2].addr.address);
    uint64_t prev = 0;
    EXPECT_FALSE(mpu.GetPrevAddr(Zp_Addr{mpu.m_lines[0].addr.address, 0}, prev));
}

TEST(MpuArmFixture, ListingAskedAgainHoldsEachLineOnceInOrder) {
    Opened o(ArmMpuFixture("thumb-O2/program.elf"));
    PeekArm& mpu = o.mpu();
    o.Rows();
    const auto functions = o.Functions();
    uint64_t prev = 0;
    mpu.GetPrevAddr(Zp_Addr{functions.at("leaf").address, 0}, prev);  // lists and sorts
    const size_t before = mpu.m_lines.size();
    for (const char* name : {"main", "leaf", "scale"}) delete mpu.DisAssembleForFuncBody(functions.at(name));
    const ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(functions.at("pick"));
    ASSERT_FALSE(lines.IsEmpty());
    EXPECT_EQ(lines[0].addr.address, functions.at("pick").address);
    EXPECT_EQ(mpu.m_lines.size(), before);
    for (size_t i = 1; i < mpu.m_lines.size(); ++i)
        ASSERT_LT(mpu.m_lines[i - 1].addr.address, mpu.m_lines[i].addr.address) << i;
}

// The whole listing made on two threads is the one made on one, line for
// line, also when a body fails part way: the bodies before it are kept, the
// failure comes through. A failure is planted by cutting the analyser's view
// of the code section (a body past the cut is in no code region).
TEST(MpuArmFixture, ListingOnTwoThreadsIsTheListingOnOne) {
    struct Made {
        int code = 0;
        std::vector<std::tuple<uint64_t, std::string, std::string>> lines;
    };
    auto list = [](const std::string& path, int threads, int cutQuarter) {
        Opened o(path);
        PeekArm& mpu = o.mpu();
        o.Rows();
        std::vector<MpuMemRegion*>& regions = mpu.Mem()->m_execRegions;
        EXPECT_FALSE(regions.empty());
        const std::vector<MpuMemRegion*> kept = regions;
        // The code section is the largest; the cut falls on a function's start.
        auto code = std::max_element(regions.begin(), regions.end(),
                                     [](const MpuMemRegion* a, const MpuMemRegion* b) { return a->size < b->size; });
        MpuMemRegion cut = **code;
        if (cutQuarter) {
            std::vector<uint64_t> starts;
            for (const auto& [name, f] : o.Functions())
                if (f.address > cut.address && f.address < cut.address + cut.size) starts.push_back(f.address);
            std::sort(starts.begin(), starts.end());
            EXPECT_GE(starts.size(), 4u);
            if (starts.size() >= 4) cut.size = starts[starts.size() * cutQuarter / 4] - cut.address;
            *code = &cut;
        }
        mpu.SetListingThreads(threads);
        Made made;
        uint64_t prev = 0;
        made.code = ThrownCode([&] { mpu.GetPrevAddr(Zp_Addr{cut.address, 0}, prev); });
        regions = kept;
        for (size_t i = 0; i < mpu.m_lines.size(); ++i) {
            const Zp_Dasm l = mpu.m_lines[i];
            made.lines.emplace_back(l.addr.address, l.codeText, l.asmText);
        }
        return made;
    };
    std::vector<std::string> programs = {std::string(QUARRIN_FIXTURES) + "/cmp/thumb-lib-abs-v1.elf",
                                         std::string(QUARRIN_FIXTURES) + "/arm/thumb-cpp-O0.elf"};
    for (const char* build : kBuilds) programs.push_back(ArmMpuFixture(std::string(build) + "/program.elf"));
    for (const std::string& path : programs) {
        size_t whole = 0;
        for (int cutQuarter : {0, 1, 3}) {
            SCOPED_TRACE(path + " cut at quarter " + std::to_string(cutQuarter));
            const Made one = list(path, 1, cutQuarter), two = list(path, 2, cutQuarter);
            EXPECT_EQ(two.code, one.code);
            EXPECT_EQ(one.code, cutQuarter ? -2977 : 0);
            if (cutQuarter == 0) whole = one.lines.size();
            EXPECT_GT(whole, 10u);
            if (cutQuarter) EXPECT_LT(one.lines.size(), whole);
            EXPECT_EQ(two.lines, one.lines);
        }
    }
}

// A function decoded alone, before any listing is made, has the texts the
// listing holds in its range: the code comparison reads them either way. Two
// threads decoding at once (both builds' pairs) do not disturb each other.
TEST(MpuArmFixture, FunctionDecodedAloneHasItsTextsInTheListing) {
    std::vector<std::string> programs = {std::string(QUARRIN_FIXTURES) + "/cmp/thumb-lib-abs-v1.elf",
                                         std::string(QUARRIN_FIXTURES) + "/arm/thumb-cpp-O0.elf"};
    for (const char* build : kBuilds) programs.push_back(ArmMpuFixture(std::string(build) + "/program.elf"));
    using Texts = std::vector<std::string>;
    for (const std::string& path : programs) {
        SCOPED_TRACE(path);
        Opened o(path);
        PeekArm& mpu = o.mpu();
        o.Rows();
        ASSERT_TRUE(mpu.m_lines.empty());
        std::vector<ZpSymNode> functions;
        for (const auto& [name, f] : o.Functions()) functions.push_back(f);
        ASSERT_GT(functions.size(), 3u);
        auto decode = [&](size_t from, size_t step, std::map<uint64_t, Texts>& out) {
            std::string own;
            std::vector<std::string_view> views;
            for (size_t i = from; i < functions.size(); i += step)
                if (mpu.DecodeFuncAsmTexts(functions[i], own, views))
                    out[functions[i].m_Id] = Texts(views.begin(), views.end());
        };
        std::map<uint64_t, Texts> alone, even, odd;
        decode(0, 1, alone);
        std::thread other([&] { decode(1, 2, odd); });
        decode(0, 2, even);
        other.join();
        EXPECT_EQ(alone.size(), functions.size());
        std::map<uint64_t, Texts> both = even;
        both.insert(odd.begin(), odd.end());
        EXPECT_EQ(both, alone);
        // Nothing was listed on the way.
        EXPECT_TRUE(mpu.m_lines.empty());
        for (const ZpSymNode& f : functions) {
            std::vector<std::string_view> listed;
            ASSERT_TRUE(mpu.FuncAsmTexts(f, listed));
            EXPECT_EQ(Texts(listed.begin(), listed.end()), alone[f.m_Id]) << o.Name(f.m_Id);
        }
        // Once listed, the listing is what is read.
        std::string own;
        std::vector<std::string_view> views;
        EXPECT_FALSE(mpu.DecodeFuncAsmTexts(functions.front(), own, views));
    }
}

// Bodies that come again, in any thread's share or across them, leave
// the listing as one thread listing them in turn leaves it: each line once,
// where it was first listed, with its whole texts (longer lines of other
// bodies were decoded before it on the same thread).
TEST(MpuArmFixture, BodiesListedAgainOnTwoThreadsAreKeptOnce) {
    using Lines = std::vector<std::tuple<uint64_t, std::string, std::string>>;
    auto kept = [](PeekArm& mpu) {
        Lines out;
        for (size_t i = 0; i < mpu.m_lines.size(); ++i) {
            const Zp_Dasm l = mpu.m_lines[i];
            out.emplace_back(l.addr.address, l.codeText, l.asmText);
        }
        return out;
    };
    // Indexes into the functions by size, largest first.
    const std::vector<std::pair<const char*, std::vector<size_t>>> orders = {
        {"each once", {0, 1, 2, 3, 4, 5}},
        {"all again", {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},
        {"the first again at the end", {0, 1, 2, 3, 4, 5, 0}},
        {"small ones again after the large", {0, 1, 5, 4, 5, 4, 5}},
        {"small before large", {5, 4, 3, 2, 1, 0, 2}},
    };
    for (const std::string path : {std::string(QUARRIN_FIXTURES) + "/cmp/thumb-lib-abs-v1.elf",
                                   ArmMpuFixture("thumb-O2/program.elf"), ArmMpuFixture("arm-O2/program.elf")}) {
        for (const auto& [name, order] : orders) {
            SCOPED_TRACE(path + ": " + name);
            Opened one(path), two(path);
            std::vector<ZpSymNode> functions;
            for (const auto& [n, f] : one.Functions()) functions.push_back(f);
            std::sort(functions.begin(), functions.end(),
                      [](const ZpSymNode& a, const ZpSymNode& b) { return a.size > b.size; });
            ASSERT_GE(functions.size(), 6u);
            std::vector<ZpSymNode> bodies;
            for (size_t i : order) bodies.push_back(functions[i]);
            one.Rows();
            two.Rows();
            ASSERT_TRUE(one.mpu().m_lines.empty());
            ASSERT_TRUE(two.mpu().m_lines.empty());
            for (const ZpSymNode& b : bodies) delete one.mpu().ListBody(b);
            two.mpu().ListBodiesInTwo(bodies);
            const Lines expected = kept(one.mpu());
            EXPECT_GT(expected.size(), 10u);
            EXPECT_EQ(kept(two.mpu()), expected);
            // A third thread waiting for the listing takes pieces of it too.
            Opened three(path);
            three.Rows();
            MpuListingHelp& help = three.mpu().ListingHelp();
            help.Open();
            std::thread helper([&] { help.Help(); });
            three.mpu().ListBodiesInTwo(bodies);
            help.Close();
            helper.join();
            EXPECT_EQ(kept(three.mpu()), expected);
        }
    }
}

TEST(MpuArmFixture, FrameTableGivesTheStackWhenTheSimulationCannot) {
    const uint32_t saved = G_trace;
    G_trace = 0x40;
    testing::internal::CaptureStdout();
    uint64_t id = 0;
    int32_t size = 0;
    {
        Opened o(ArmMpuFixture("cfa.elf"), false);
        o.Rows();
        id = o.r->GetSymNodeIdByAddr(0x8000, 0);
        size = o.mpu().GetFuncStackSize(id);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    G_trace = saved;
    EXPECT_NE(id, 0u);
    EXPECT_EQ(size, 16);
    EXPECT_NE(out.find("m_funcMaxStackSize fr .debug_frame 16\n"), std::string::npos) << out;
}

TEST(MpuArmFixture, SecondAnalysisAndFreedRowsGiveTheSameRows) {
    Opened o(ArmMpuFixture("thumb-O0/program.elf"));
    auto snapshot = [&] {
        std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint32_t>> rows;
        for (const Zp_CallInf& c : o.Rows())
            rows.emplace_back(c.kind, c.from.address, c.fromNode, c.toNode, c.stackDepth);
        return rows;
    };
    const auto first = snapshot();
    ASSERT_FALSE(first.empty());
    o.mpu().Analysis();
    EXPECT_EQ(snapshot(), first);
    o.mpu().FreeCallInf();
    EXPECT_EQ(snapshot(), first);
}

uint64_t ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A 2 GiB .noinit that the data segment backs: each analysis starts from the
// data as the first found them, which costs the pages written, not 2 GiB.
TEST(MpuArmFixture, AnalysesOfAHugeDataSegmentCostOnlyTheWrittenPages) {
    const std::string fixture = std::string(QUARRIN_FIXTURES) + "/arm/thumb-cpp-O0.elf";
    std::string bytes;
    {
        std::ifstream in(fixture, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + i));
        return v;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(v >> (8 * i));
    };
    const uint32_t shoff = u32(32), shsize = u32(46) & 0xFFFF, shnum = u32(48) & 0xFFFF;
    const uint32_t names = u32(shoff + (u32(50) & 0xFFFF) * shsize + 16);
    bool patched = false;
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t h = shoff + i * shsize;
        if (std::string(bytes.c_str() + names + u32(h)) != ".noinit") continue;
        ASSERT_EQ(u32(h + 12), 0x948Cu);
        put32(h + 20, 0x80000000u);
        patched = true;
    }
    ASSERT_TRUE(patched);
    // The second program header is the data segment at 0x9468.
    const size_t data = u32(28) + (u32(42) & 0xFFFF);
    ASSERT_EQ(u32(data + 8), 0x9468u);
    put32(data + 20, 0x80100000u);
    TempDir dir;
    {
        std::ofstream out(dir / "huge.elf", std::ios::binary);
        out << bytes;
    }

    auto rowsOf = [](Opened& o) {
        std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint32_t>> rows;
        for (const Zp_CallInf& c : o.Rows())
            rows.emplace_back(c.kind, c.from.address, c.fromNode, c.toNode, c.stackDepth);
        return rows;
    };
    Opened original(fixture);
    const auto want = rowsOf(original);
    ASSERT_FALSE(want.empty());
    const uint64_t before = ResidentBytes();
    Opened o(dir / "huge.elf");
    EXPECT_EQ(rowsOf(o), want);
    for (int run = 0; run < 2; ++run) {
        o.mpu().FreeCallInf();
        EXPECT_EQ(rowsOf(o), want) << run;
    }
    EXPECT_LT(ResidentBytes() - std::min(before, ResidentBytes()), 64u << 20);
}

// The linker's veneers: ARM to Thumb loads the target into ip and branches
// through it (CALX, the register being known); Thumb to ARM switches state
// with "bx pc" and branches on (CALB). A BX through a known register outside
// a veneer is no call; BLX through one is.
TEST(MpuArmFixture, InterworkingVeneersAndBlx) {
    struct Case {
        const char* build;
        std::set<std::tuple<uint32_t, std::string, std::string>> present, absent;
        std::set<std::string> calxOutside;
    };
    const Case cases[] = {
        {"iw-v4t-O2",
         {{ZCK_CALL, "main", "__tail_from_arm"},
          {ZCK_CALX, "__tail_from_arm", "tail"},
          {ZCK_CALX, "__bump_from_arm", "bump"},
          {ZCK_CALL, "_start", "__main_from_thumb"},
          {ZCK_CALB, "__main_from_thumb", "main"},
          {ZCK_RED, "call_hook", "hook"}},
         {{ZCK_CALX, "call_hook", "leaf"}, {ZCK_CALL, "main", "tail"}},
         {}},
        {"iw-blx-O2",
         {{ZCK_CALL, "main", "tail"},
          {ZCK_CALL, "main", "bump"},
          {ZCK_CALL, "_start", "main"},
          {ZCK_CALX, "call_hook", "leaf"}},
         {},
         {"call_hook"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        Opened o(ArmMpuFixture(std::string(c.build) + "/program.elf"));
        const auto rel = o.Relations();
        auto text = [](const auto& r) {
            return std::to_string(std::get<0>(r)) + " " + std::get<1>(r) + " -> " + std::get<2>(r);
        };
        for (const auto& r : c.present) EXPECT_TRUE(rel.count(r)) << text(r);
        for (const auto& r : c.absent) EXPECT_FALSE(rel.count(r)) << text(r);
        // Outside the veneers only BLX through a known register gives CALX.
        size_t veneers = 0;
        std::set<std::string> calxOutside;
        for (const Zp_CallInf& row : o.Rows()) {
            if (row.kind == ZCK_FUNC && o.r->IsVeneer(row.fromNode)) ++veneers;
            if (row.kind == ZCK_CALX && !o.r->IsVeneer(row.fromNode))
                calxOutside.insert(o.Name(row.fromNode));
        }
        EXPECT_EQ(calxOutside, c.calxOutside);
        EXPECT_EQ(veneers > 0, std::string(c.build) == "iw-v4t-O2");
    }
}

// A second mapping symbol ($a) at leaf's address, after its $t: the first
// decides, so the program is walked and listed as without it.
TEST(MpuArmFixture, FirstOfTwoMappingSymbolsAtOneAddressDecides) {
    Opened plain(ArmMpuFixture("thumb-O2/program.elf"));
    Opened twice(ArmMpuFixture("twomap.elf"));
    const uint64_t leaf = twice.Functions().at("leaf").address & ~1ull;
    std::vector<int32_t> kinds;
    for (const CodeMapInf& m : *twice.mpu().Mem()->m_execRegions.front()->mappingSyms)
        if (m.address == leaf) kinds.push_back(m.kind);
    ASSERT_EQ(kinds, (std::vector<int32_t>{0, 1}));  // $t, then $a
    ASSERT_FALSE(plain.Relations().empty());
    EXPECT_EQ(twice.Relations(), plain.Relations());
    const ZpArray<Zp_Dasm>& a = plain.mpu().DisAssembleForFunc(plain.Functions().at("leaf"));
    const ZpArray<Zp_Dasm>& b = twice.mpu().DisAssembleForFunc(twice.Functions().at("leaf"));
    ASSERT_EQ(a.GetSize(), b.GetSize());
    for (int64_t i = 0; i < a.GetSize(); ++i) EXPECT_EQ(a[i].asmText, b[i].asmText) << i;
}

// A literal pool as the last mapping region of the section (the last
// veneer's target address) ends the walk with result 0.
TEST(MpuArmFixture, DataRegionAfterTheLastInstructionEndsTheWalk) {
    Opened o(ArmMpuFixture("iw-v4t-O2/program.elf"));
    o.Rows();
    const MpuMemRegion* text = o.mpu().Mem()->m_execRegions.front();
    ASSERT_NE(text->mappingSyms, nullptr);
    const CodeMapInf pool = text->mappingSyms->back();
    ASSERT_EQ(pool.kind, 2);
    ZpSymNode veneer;
    ZpSymNode label, next;
    int64_t cursor = 0;
    while (o.r->GetNextSymNode(text->labels, label, next, cursor))
        if (o.r->IsVeneer(label.m_Id) && label.address <= pool.address &&
            pool.address < label.address + label.size)
            veneer = label;
    ASSERT_NE(veneer.m_Id, 0u);
    o.mpu().NewStore();
    EXPECT_EQ(o.mpu().AnalysisInFunc(text->mappingSyms, veneer), 0);
    bool calx = false;
    for (const Zp_CallInf& c : *o.mpu().Store()) calx = calx || c.kind == ZCK_CALX;
    EXPECT_TRUE(calx);
}

// .text has no mapping symbols left; .boot after it (ARM _start) is still
// analysed. The file has no debugging information at all.
TEST(MpuArmFixture, SectionAfterOneWithoutMappingSymbolsIsAnalysed) {
    ArmLogCapture log;
    Opened o(ArmMpuFixture("twosec.elf"));
    const auto rel = o.Relations();
    const auto& regions = o.mpu().Mem()->m_execRegions;
    ASSERT_EQ(regions.size(), 2u);
    char line[96];
    std::snprintf(line, sizeof line, "Mpu::Analysis() nRet=ZEPSymLibException::EC_MAPPINGSYM secadr=%08llx",
                  static_cast<unsigned long long>(regions[0]->address));
    EXPECT_TRUE(log.Has(line)) << line;
    EXPECT_TRUE(rel.count({ZCK_CALL, "_start", "main"}));
    for (const auto& [kind, from, to] : rel) EXPECT_EQ(from, "_start") << kind << " " << to;
}

// Without -g the label symbols are the functions: the program opens, lists
// its functions and gives the calls gcc's graph has (same code as thumb-O2).
TEST(MpuArmFixture, ProgramWithoutDebuggingInformation) {
    Opened o(ArmMpuFixture("nog.elf"));
    ZpNodeList* functions = nullptr;
    o.r->GetNFunctions(functions, true);
    ASSERT_NE(functions, nullptr);
    std::set<std::string> names;
    for (const ZpSymNode& n : *functions) names.insert(o.Name(n.m_Id));
    const Truth truth = ReadTruth("thumb-O2");
    for (const std::string& f : truth.defined) EXPECT_TRUE(names.count(f)) << f;
    std::set<std::pair<std::string, std::string>> calls;
    for (const auto& [kind, from, to] : o.Relations())
        if ((kind == ZCK_CALL || kind == ZCK_CALB) && truth.defined.count(from) && truth.defined.count(to))
            calls.emplace(from, to);
    EXPECT_EQ(calls, truth.edges);
}

// The producer decides where a function's stack size comes from: for the
// ARM and IAR compilers a frame-base location list (deepest sp + 40) wins
// over the simulation (16); for others the simulation holds. drop has no
// list and keeps its simulated 16 everywhere.
TEST(MpuArmFixture, LocationListStackSizeOfTheArmAndIarProducers) {
    const struct {
        const char* file;
        int32_t start, drop;
    } cases[] = {{"loclist-GNU.elf", 16, 16}, {"loclist-ARMCC.elf", 40, 16}, {"loclist-IAR.elf", 40, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Opened o(ArmMpuFixture(c.file));
        const auto functions = o.Functions();
        ASSERT_TRUE(functions.count("_start") && functions.count("drop"));
        EXPECT_EQ(o.mpu().GetFuncStackSize(functions.at("_start").m_Id), c.start);
        EXPECT_EQ(o.mpu().GetFuncStackSize(functions.at("drop").m_Id), c.drop);
        for (const Zp_CallInf& row : o.Rows()) {
            if (row.kind == ZCK_FUNC && row.fromNode == functions.at("_start").m_Id) {
                EXPECT_EQ(row.stackDepth, static_cast<uint32_t>(c.start));
            }
        }
    }
}

}  // namespace

// Calls through registers that a load replaced (armmpu/src/pointer.s): a
// load from a base without a value, or arithmetic on one, leaves the register
// without a value, so the getter it held before is not called; a table in
// the image gives its word. objdump's listing names each call site and the
// instruction before it that wrote the called register.
namespace {
// objdump's instruction text at each address, without its comment.
std::map<uint64_t, std::string> ObjdumpTexts(const std::string& path) {
    std::map<uint64_t, std::string> texts;
    std::istringstream in(outside::Output({"objdump", "-d", "--no-show-raw-insn", path}));
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::string text = line.substr(colon + 2);
        text = text.substr(0, text.find('@'));
        std::replace(text.begin(), text.end(), '\t', ' ');
        while (!text.empty() && text.back() == ' ') text.pop_back();
        texts[std::stoull(line.substr(0, colon), nullptr, 16)] = text;
    }
    return texts;
}
}  // namespace

TEST(MpuArmFixture, ALoadOverARegisterDecidesTheCall) {
    const std::string path = ArmMpuFixture("pointer.elf");
    Opened o(path, false);
    std::map<uint64_t, std::string> calls;
    for (const Zp_CallInf& c : o.Rows())
        if (c.kind == ZCK_CALX || c.kind == ZCK_CALL) calls[c.from.address] = o.Name(c.toNode);
    std::map<uint64_t, std::string> texts = ObjdumpTexts(path);
    // site, its text, the writer of the called register and its address, the callee
    const std::vector<std::tuple<uint64_t, std::string, uint64_t, std::string, std::string>> cases = {
        {0x800c, "blx r3", 0x800a, "ldr r3, [r4, #80]", ""},
        {0x801c, "blx r2", 0x8018, "add.w r2, r1, #8", ""},
        {0x802e, "blx r3", 0x802a, "ldr.w r3, [r2, #4]", "control"},
    };
    for (const auto& [site, call, at, writer, callee] : cases) {
        EXPECT_EQ(texts[site], call);
        EXPECT_EQ(texts[at], writer);
        EXPECT_EQ(calls.count(site) ? calls[site] : "", callee) << std::hex << site;
    }
    EXPECT_EQ(calls[0x803c], "load_table");
}

// Accesses the simulator cannot make in full (armmpu/src/access.s): a known
// table base with an index without a value reads the table; a store of a
// register without a value writes its variable and leaves the word without
// a value, so the getter the image holds there is not called; a register a
// POP restores keeps the table for the code after the epilogue. Addresses
// and texts from objdump, the variables from nm.
TEST(MpuArmFixture, AnIndexWithoutAValueStillAccessesTheTable) {
    const std::string path = ArmMpuFixture("access.elf");
    Opened o(path, false);
    std::map<uint64_t, std::string> reads, writes, calls;
    for (const Zp_CallInf& c : o.Rows()) {
        if (c.kind == ZCK_RED) reads[c.from.address] = o.Name(c.toNode);
        if (c.kind == ZCK_WRT) writes[c.from.address] = o.Name(c.toNode);
        if (c.kind == ZCK_CALX || c.kind == ZCK_CALL) calls[c.from.address] = o.Name(c.toNode);
    }
    const std::map<uint64_t, std::string> texts = ObjdumpTexts(path);
    // site, its text, read or written, the variable
    const std::vector<std::tuple<uint64_t, std::string, bool, std::string>> cases = {
        {0x8008, "ldrb.w r3, [r3, #64]", true, "ctype"},  // anchor + unknown index, then the offset
        {0x800e, "ldrb r1, [r0, r1]", true, "ctype"},
        {0x8020, "stmia.w r3, {r0, r1}", false, "config"},
        {0x8024, "ldr r2, [r3, #0]", true, "config"},
        {0x802a, "strb r0, [r3, r1]", false, "buffer"},
        {0x8040, "ldr r0, [r4, #4]", true, "config"},  // after pop {r4, pc}
    };
    for (const auto& [site, text, read, variable] : cases) {
        ASSERT_TRUE(texts.count(site)) << std::hex << site;
        EXPECT_EQ(texts.at(site), text);
        auto& records = read ? reads : writes;
        EXPECT_EQ(records.count(site) ? records[site] : "", variable) << std::hex << site;
    }
    EXPECT_EQ(texts.at(0x8026), "blx r2");
    EXPECT_EQ(calls.count(0x8026), 0u);
    EXPECT_EQ(calls[0x804c], "store_unknown");
}
