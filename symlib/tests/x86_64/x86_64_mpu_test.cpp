// The x86-64 analyser on real files through the ELF reader and the system
// objdump, checked against gcc's own call graph and stack usage.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "logging/log.h"
#include "mpu_x86_64/mpu_x86_64.h"
#include "tests/support/outside_programs.h"
#include "support/temp_dir.h"
#include "mpu_x86_64/x86_64_sim.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_str_id_map.h"
#include "zp_utf.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using X86_64::Mpu_X86_64;

namespace {

// Subclass that brings the analyser's listing results within reach of the tests. Relations() and
// Lines() go through EnsureListing first, so the first call may run the dumper and may throw its
// error; StoredSizes() and ReadFile() do not, and can be called without setting a listing off.
class PeekMpu : public Mpu_X86_64 {
public:
    using Mpu_X86_64::Mpu_X86_64;
    // The reference is to the analyser's own vector, which a later analysis or release can change.
    // A test that goes on using the same analyser and still wants the old relations should copy
    // them.
    const std::vector<ListingRelation>& Relations() {
        EnsureListing();
        return m_relations;
    }
    const DasmListing& Lines() {
        EnsureListing();
        return m_lines;
    }
    // Number of functions whose size is remembered. Read without EnsureListing, so that asking for
    // the count cannot itself change what the size tests measure.
    size_t StoredSizes() const { return m_funcStackSize.size(); }
    // Feeds a finished listing from disk straight to ReadListing, with no dumper process, which
    // gives the pipe test its reference result.
    void ReadFile(const std::string& file) { ReadListing(file); }
};

std::string X64Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// objdump makes the listings and readelf supplies the symbol addresses the results are checked
// against, so both must be found. An empty path counts as not found, and the tests then skip
// instead of failing.
bool HaveObjdump() { return !outside::Path("objdump").empty() && !outside::Path("readelf").empty(); }

// Reader and analyser of one file; label nodes stand for the functions.
struct Opened {
    // The maps are declared before the reader because it is given their addresses: members are
    // destroyed in reverse order, so the reader goes first. For the same reason own, which is
    // built on the reader, comes after r.
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<CZpElfDwarf> r;
    std::unique_ptr<PeekMpu> own;  // without a dumper run
    // Factories that were in the shared table before this object replaced them, by machine. The
    // destructor puts them back, so an inner Opened hands the table back to an outer one in the
    // right state as long as they end in reverse order.
    std::map<uint32_t, ZpMpuFactory> saved;
    // Taken by the member initialiser, which runs before the constructor body switches the
    // preference off. Moving it into the body after that call would save the changed value.
    bool savedPrefer = CZpObjModuleFormat::PreferDebugInfo();
    // Opens one file in one of two ways. With dump, the reader makes its own analyser and the
    // listing is run at once; without it, a separate analyser is built and only its
    // OnDumperFinished step runs, which reads the file's tables with no objdump. Symbol nodes are
    // made at the end in both cases.
    explicit Opened(const std::string& path, bool dump = true) {
        // Both machines are swapped since the tests open 32-bit and 64-bit files through this same
        // struct. The swap must come before MakeMpuClass: mpu() casts the reader's analyser to
        // PeekMpu without checking it.
        for (uint32_t m : {kZpEmX86, kZpEmX86_64}) saved[m] = ZpMpuFactoryTable().at(m).make;
        for (uint32_t m : {kZpEmX86, kZpEmX86_64})
            ZpMpuFactoryTable().at(m).make = [](CZpElfDwarf* reader) { return std::unique_ptr<Mpu>(new PeekMpu(reader)); };
        Mpu_Generic::SetDumperSetting("objdump", outside::Path("objdump"));
        r = std::make_unique<CZpElfDwarf>(path);
        r->SetStrIdMaps(&types, &names, &attrs, &paths);
        // With this off the functions come from the symbol table as label nodes, which is what
        // Id() and the loops over LabelNodes() look through.
        r->SetPreferDebugInfo(false);
        r->PreAnalysis();
        if (dump) {
            r->MakeMpuClass();
            mpu().Lines();  // the dumper runs at the first need: here, as the tests look at its results
        } else {
            own = std::make_unique<PeekMpu>(r.get());
            own->OnDumperFinished();
        }
        // Name(), Id(), Address() and GetSymNodeIdByAddr() answer from the nodes and the address
        // map built by these steps, so a test can ask for names only once the constructor is
        // through.
        r->MakeSecSymNode();
        r->ReadSymtabSection();
        r->MakeAddrSymIdBiMap();
    }
    // Undoes the process-wide settings: the debug preference, the two factories and the objdump
    // path. The reader is still alive here, as members are destroyed after this body. A test that
    // points the dumper elsewhere while an Opened exists gets the setting cleared here as well.
    ~Opened() {
        r->SetPreferDebugInfo(savedPrefer);
        for (auto& [m, f] : saved) ZpMpuFactoryTable().at(m).make = f;
        Mpu_Generic::SetDumperSetting("objdump", "");
    }
    // Prefers the analyser built without a dumper. Otherwise the reader's own is returned, and the
    // unchecked cast holds because the factory installed by the constructor makes PeekMpu objects.
    PeekMpu& mpu() { return own ? *own : *static_cast<PeekMpu*>(r->m_mpu.get()); }
    // An id with no node, or a node with no name, becomes "?", so a record with an unknown end
    // still shows up in a set of names and does not stop the test.
    std::string Name(uint64_t id) {
        ZpSymNode n;
        if (!r->GetSymNodeById(id, n)) return "?";
        const char* t = names.IdToStr(n.nameId);
        return t ? t : "?";
    }
    // Walks the label nodes and returns the first of kind 16 or 17 with this name, or 0 when there
    // is none. Where several local functions share a name, the iteration order decides which is
    // returned.
    uint64_t Id(const std::string& name) {
        for (const auto& [id, n] : r->LabelNodes()) {
            const char* t = names.IdToStr(n.nameId);
            if (t && name == t && (n.kind == 16 || n.kind == 17)) return id;
        }
        return 0;
    }
    uint64_t Address(const std::string& name) {
        ZpSymNode n;
        r->GetSymNodeById(Id(name), n);
        return n.address;
    }
    // (kind, from name, to name) of every stored record.
    std::set<std::tuple<uint32_t, std::string, std::string>> Records() {
        // GetCallInf sets this pointer; it is tested below because an analysis can leave it null.
        // ZCK_FUNC rows describe a function and not a relation, so they are passed over. The set
        // folds repeated relations, so a test can tell that f calls leaf but not how many times.
        ZpArray<Zp_CallInf>* ci = nullptr;
        mpu().GetCallInf(ci, true);
        std::set<std::tuple<uint32_t, std::string, std::string>> out;
        if (ci)
            for (const Zp_CallInf& c : *ci)
                if (c.kind != ZCK_FUNC) out.emplace(c.kind, Name(c.fromNode), Name(c.toNode));
        return out;
    }
    // Runs one of the analyser's list queries, given as a member pointer, and turns its nodes into
    // names. The names are read from list and not through p, so this suits queries that fill the
    // array they are handed.
    std::set<std::string> Query(void (Mpu::*q)(uint64_t, ZpArray<ZpSymNode>*&), const std::string& name) {
        ZpArray<ZpSymNode> list;
        ZpArray<ZpSymNode>* p = &list;
        (mpu().*q)(Id(name), p);
        std::set<std::string> out;
        for (const ZpSymNode& n : list) out.insert(Name(n.m_Id));
        return out;
    }
};

// ---- gcc's call graph and stack usage as the oracle ----

// FUNC symbols: "file:name" for locals (the FILE symbol before them), "name" for globals.
std::map<std::string, uint64_t> FunctionAddresses(const std::string& elf) {
    std::map<std::string, uint64_t> out;
    // The wide form keeps long symbol names whole; the narrow one shortens them, and C++ names
    // would then match nothing.
    platform::ProcessResult res = outside::Run({"readelf", "-sW", elf});
    std::istringstream in(res.out);
    std::string file;
    bool symtab = false;
    for (std::string line; std::getline(in, line);) {
        // readelf prints the dynamic symbols as a table of their own. Lines are ignored until the
        // heading of .symtab, since the dynamic table has neither the FILE symbols nor the local
        // functions that the keys are built from.
        if (line.find("'.symtab'") != std::string::npos) symtab = true;
        if (!symtab) continue;
        std::istringstream f(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        // A row such as "12: 0000000000401126 15 FUNC LOCAL DEFAULT 13 leaf" fills the eight
        // fields in order. Headings and blank lines also pass through here, but do not have FUNC
        // or FILE in the fourth field and so leave no trace.
        f >> num >> value >> size >> type >> bind >> vis >> ndx >> name;
        // Remembered for the local symbols that follow: after a FILE row for main.c, a local leaf
        // is entered as "main.c:leaf". Without the prefix, two static functions of the same name
        // in different sources would overwrite each other.
        if (type == "FILE") file = name;
        if (type != "FUNC" || ndx == "UND") continue;
        out[bind == "LOCAL" ? file + ":" + name : name] = std::stoull(value, nullptr, 16);
    }
    return out;
}

// What the compiler said about one fixture, keyed by address so that it can be compared with the
// analyser without agreeing on how names are written. edges holds calls between functions defined
// in the fixture's sources; indirect holds the callers for which gcc listed an unknown target.
struct Truth {
    std::set<std::pair<uint64_t, uint64_t>> edges;
    std::set<uint64_t> defined, indirect;
    std::map<uint64_t, int> su;  // function address -> static frame size
};

// Builds the truth from the compiler's files in the fixture's .truth folder. The .ci files are
// read first and completely, because a .su line names a function by source location and needs the
// location-to-title table they give.
Truth ReadTruth(const std::string& base) {
    Truth t;
    const auto funcs = FunctionAddresses(X64Fixture(base + ".elf"));
    // Turns a gcc title into an address. A local function's title carries a path, as in
    // "src/main.c:leaf", while the symbol table has the bare file name, so the folder is cut and
    // "main.c:leaf" is looked up. Returns false, with the address untouched, for a function that
    // has no symbol, such as one inlined everywhere.
    auto resolve = [&](const std::string& title, uint64_t& a) {
        std::string key = title;
        const size_t colon = title.find(':');
        if (colon != std::string::npos) key = fs::path(title.substr(0, colon)).filename().string() + title.substr(colon);
        auto it = funcs.find(key);
        if (it == funcs.end()) return false;
        a = it->second;
        return true;
    };
    // The groups are the title, the function's name, its source location and the ellipse. The
    // doubled backslash matches the two characters backslash and n that gcc writes inside the
    // label, not a line break. gcc draws functions it has not compiled as ellipses, so a matched
    // fourth group means the function is not defined there.
    const std::regex node(R"re(node: \{ title: "([^"]*)" label: "([^"]*)\\n([^"]*)"( shape : ellipse)? \})re");
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
    std::map<std::string, std::string> locToTitle;
    std::vector<std::pair<std::string, std::string>> raw;
    std::set<std::string> definedTitles;
    for (const auto& e : fs::directory_iterator(X64Fixture(base + ".truth"))) {
        if (e.path().extension() != ".ci") continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, node) && !m[4].matched) {
                definedTitles.insert(m[1]);
                // The key is put together as the first column of a .su line is written, location
                // and then name: "main.c:3:12:leaf".
                locToTitle[m[3].str() + ":" + m[2].str()] = m[1];
            } else if (std::regex_search(line, m, edge)) {
                raw.emplace_back(m[1], m[2]);
            }
        }
    }
    // Edges are resolved after the last .ci file has been read, because a call may go to a
    // function whose defining file comes later in the directory's order.
    for (const auto& [from, to] : raw) {
        uint64_t a = 0, b = 0;
        // The target "__indirect_call" is gcc's node for a call through a pointer. It has no
        // address, so the caller is noted instead. It is no defined title either, so the next line
        // drops the edge itself, as it does calls into libraries.
        if (to == "__indirect_call" && resolve(from, a)) t.indirect.insert(a);
        if (!definedTitles.count(from) || !definedTitles.count(to)) continue;
        if (resolve(from, a) && resolve(to, b)) t.edges.emplace(a, b);
    }
    for (const std::string& title : definedTitles) {
        uint64_t a = 0;
        // A function gcc compiled but the linked file has no symbol for is left out, so the tests
        // do not expect anything of it.
        if (resolve(title, a)) t.defined.insert(a);
    }
    for (const auto& e : fs::directory_iterator(X64Fixture(base + ".truth"))) {
        if (e.path().extension() != ".su") continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            // The line has three tab-separated fields, as in "main.c:3:12:leaf", "16", "static";
            // the first and last tabs bound the size. Frames with another qualifier vary at run
            // time and have no single number to compare.
            const size_t t1 = line.find('\t'), t2 = line.rfind('\t');
            if (t1 == std::string::npos || line.substr(t2 + 1) != "static") continue;
            auto title = locToTitle.find(line.substr(0, t1));
            uint64_t a = 0;
            if (title != locToTitle.end() && resolve(title->second, a))
                t.su[a] = std::stoi(line.substr(t1 + 1, t2 - t1 - 1));
        }
    }
    return t;
}

// Calls at -O2 that the analyser finds and gcc's call graph does not list.
const std::map<std::string, std::set<std::pair<std::string, std::string>>>& KnownO2Extras() {
    // fatal's endless loop jumps back to its own entry: read as a tail call to itself.
    static const std::pair<std::string, std::string> selfLoop{"fatal", "fatal"};
    // The virtual call gcc lists as __indirect_call, resolved through
    // shapes[0], the rectangle, on the simulated pass.
    static const std::pair<std::string, std::string> virtualCall{"main", "geo::Rect::perimeter() const"};
    // The key is the fixture's base name and each pair is caller and callee as Name() spells them.
    // The test looks its fixture up with at(), which throws for an unknown key, so an optimised
    // fixture added to the loop needs an entry here even if its set is empty.
    static const std::map<std::string, std::set<std::pair<std::string, std::string>>> known{
        {"x86_64/c-O2", {selfLoop}},
        {"x86_64/pie-c-O2", {selfLoop}},
        {"x86_64/cpp-O2", {virtualCall}},
        {"x86_64/pie-cpp-O2", {virtualCall}},
    };
    return known;
}

// Checks three things for each fixture: calls gcc lists are found, calls gcc does not list are
// explained, and stack sizes match. Calls are compared as address pairs, so several symbols at one
// address do not disturb the result.
TEST(X86MpuFixtures, CallsAndStackSizesAgreeWithTheCompiler) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    for (const char* base : {"x86_64/c-O0", "x86_64/c-O2", "x86_64/cpp-O0", "x86_64/cpp-O2", "x86_64/pie-c-O0",
                             "x86_64/pie-c-O2", "x86_64/pie-cpp-O0", "x86_64/pie-cpp-O2"}) {
        SCOPED_TRACE(base);
        const Truth truth = ReadTruth(base);
        // Without these two checks a missing or unreadable .truth file would leave the loops below
        // with nothing to compare, and the test would pass having checked nothing.
        ASSERT_FALSE(truth.edges.empty());
        ASSERT_FALSE(truth.su.empty());
        Opened o(X64Fixture(std::string(base) + ".elf"));

        std::set<std::pair<uint64_t, uint64_t>> calls;
        ZpArray<Zp_CallInf>* ci = nullptr;
        o.mpu().GetCallInf(ci, true);
        ASSERT_NE(ci, nullptr);
        for (const Zp_CallInf& c : *ci) {
            // Other kinds of relation share the array. A call with no node at one of its ends has
            // no address pair to compare and is left out of the set.
            if (c.kind != ZCK_CALL) continue;
            ZpSymNode from, to;
            if (o.r->GetSymNodeById(c.fromNode, from) && o.r->GetSymNodeById(c.toNode, to))
                calls.emplace(from.address, to.address);
        }
        for (const auto& e : truth.edges)
            EXPECT_TRUE(calls.count(e)) << std::hex << e.first << " -> " << e.second;
        if (std::string(base).find("O0") != std::string::npos) {
            // At -O0 a call that gcc did not list is accepted only when its caller contains an
            // indirect call, which the simulation may have resolved to a real target. Calls to or
            // from functions outside the sources are not judged.
            for (const auto& c : calls)
                if (truth.defined.count(c.first) && truth.defined.count(c.second) && !truth.edges.count(c))
                    EXPECT_TRUE(truth.indirect.count(c.first)) << std::hex << c.first << " -> " << c.second;
        } else {
            // A call between the fixture's functions that gcc does not list
            // is one of the reviewed ones.
            const auto& known = KnownO2Extras().at(base);
            // At -O2 the rule is tighter: the exact pair of names has to be among the known ones.
            // The names are looked up only for the calls that remain, which also makes the failure
            // message readable.
            for (const auto& c : calls) {
                if (!truth.defined.count(c.first) || !truth.defined.count(c.second) || truth.edges.count(c)) continue;
                const std::string from = o.Name(o.r->GetSymNodeIdByAddr(c.first, 0));
                const std::string to = o.Name(o.r->GetSymNodeIdByAddr(c.second, 0));
                EXPECT_TRUE(known.count({from, to})) << "a call gcc does not list: " << from << " -> " << to;
            }
        }

        // Anchored at the start of the text, so it matches call and callq but not an operand that
        // contains the word. A tail call is a jump and does not count, in line with the size
        // formula below.
        const std::regex call(R"(^call)");
        for (const auto& [address, size] : truth.su) {
            const uint64_t id = o.r->GetSymNodeIdByAddr(address, 0);
            ASSERT_NE(id, 0u) << std::hex << address;
            ZpSymNode n;
            ASSERT_TRUE(o.r->GetSymNodeById(id, n));
            bool hasCall = false;
            for (const Zp_Dasm& d : o.mpu().DisAssembleForFunc(n))
                if (std::regex_search(d.asmText, call)) hasCall = true;
            // gcc's figure includes the function's own 8-byte return address and the analyser's
            // does not, but the analyser adds the 8 bytes a call pushes. A gcc size of 16 is
            // therefore expected as 8 for a function without a call and as 16 for one that makes a
            // call.
            EXPECT_EQ(o.mpu().GetFuncStackSize(id), size - 8 + (hasCall ? 8 : 0)) << o.Name(id);
        }
    }
}

// ---- small programs built here (gcc is part of the toolchain) ----

bool Build(const TempDir& d, const std::string& source, const std::vector<std::string>& flags,
           const std::string& out) {
    // Each build writes the same src.c in the test's own folder, so one folder can serve several
    // builds in turn as long as their output names differ. A missing gcc and a failed compilation
    // both come back as false, and the callers skip.
    WriteAll(d / "src.c", source);
    std::vector<std::string> argv{"gcc"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.insert(argv.end(), {d / "src.c", "-o", d / out});
    return outside::Run(argv).Succeeded();
}

// Small enough that each relation can be named by hand. counter++ both reads and writes; tab[2] is
// a store inside an object and not at its start; passing f to run takes its address without
// calling it; and fp(v) is a call whose target the code in run does not show.
const char* kO0Source = R"(
int counter;
int tab[4];
static int leaf(int x) { return x + 1; }
int g(void) { return counter; }
int f(int x) { counter = leaf(x); tab[2] = x; return g(); }
int run(int (*fp)(int), int v) { return fp(v); }
int main(void) { counter++; return f(1) + run(f, 2); }
)";

// Calls through registers (src/x86_pointer.s): a load from a base the
// caller gives, or a select the simulator does not compute, leaves the
// register without a value, so the getter it held before is not called;
// the table's relocated word and a register that keeps its address are.
// Sites and the instruction that last wrote the register from objdump.
TEST(X86MpuFixtures, ALoadOrSelectOverARegisterDecidesTheCall) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    const std::string path = X64Fixture("x86_64/pointer.so");
    std::map<uint64_t, std::string> texts;
    // A separate objdump run, kept apart from the analyser, gives the instruction at each address.
    // It lets the test prove that the fixture still holds the code the expected callees were
    // worked out for.
    std::istringstream in(outside::Output({"objdump", "-d", "--no-show-raw-insn", path}));
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::string text = line.substr(colon + 2);
        // objdump adds the computed target after " #" on rip-relative operands. It is cut, and
        // runs of blanks become one, so that the expected texts do not depend on objdump's column
        // widths.
        text = text.substr(0, text.find(" #"));
        text = std::regex_replace(text, std::regex("\\s+"), " ");
        while (!text.empty() && text.back() == ' ') text.pop_back();
        texts[std::stoull(line.substr(0, colon), nullptr, 16)] = text;
    }
    Opened o(path);
    // Holds only sites that got a call record, so a site missing here is the outcome to expect
    // where the register has no known value.
    std::map<uint64_t, std::string> calls;  // site -> callee
    ZpArray<Zp_CallInf>* ci = nullptr;
    o.mpu().GetCallInf(ci, true);
    ASSERT_NE(ci, nullptr);
    for (const Zp_CallInf& c : *ci)
        if (c.kind == ZCK_CALL) calls[c.from.address] = o.Name(c.toNode);
    // site, its text, the earlier instruction that wrote the register, the callee ("" none)
    const std::vector<std::tuple<uint64_t, std::string, uint64_t, std::string, std::string>> cases = {
        {0x1011, "call *%rax", 0x100d, "mov 0x50(%rdi),%rax", ""},
        {0x1025, "call *%rax", 0x1021, "cmovne %rdx,%rax", ""},
        {0x102f, "call *%rax", 0x1028, "mov 0x10b9(%rip),%rax", "control"},
        {0x1038, "call *%rbx", 0x1031, "lea -0x38(%rip),%rbx", "getter"},
    };
    // The two resolved cases can be checked by hand. The lea at 0x1031 is 7 bytes long, so it
    // gives 0x1038 - 0x38 = 0x1000, the getter. The mov at 0x1028 ends at 0x102f and reads the
    // word at 0x102f + 0x10b9 = 0x20e8, which the relocation fills with control.
    for (const auto& [site, call, at, writer, callee] : cases) {
        SCOPED_TRACE(site);
        // The instruction texts are checked before the callee. If the fixture is ever rebuilt and
        // its code moves, the test fails here on the address and does not judge some other
        // instruction that happens to sit there.
        ASSERT_TRUE(texts.count(site) && texts.count(at));
        EXPECT_EQ(texts.at(site), call);
        EXPECT_EQ(texts.at(at), writer);
        auto found = calls.find(site);
        EXPECT_EQ(found == calls.end() ? "" : found->second, callee);
    }
}

// Runs the built program through both ways of asking: the stored records, and the list queries on
// single functions. The records are checked as a minimum, since startup code adds its own; the
// queries are compared exactly.
TEST(X86MpuBuilt, O0CallsReadsWritesAndReferences) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir d;
    if (!Build(d, kO0Source, {"-g", "-gdwarf-4", "-O0", "-no-pie", "-fno-pie"}, "o0.elf")) GTEST_SKIP() << "no gcc";
    Opened o(d / "o0.elf");
    const auto records = o.Records();
    const std::vector<std::tuple<uint32_t, std::string, std::string>> expected = {
        {ZCK_CALL, "main", "f"}, {ZCK_CALL, "main", "run"}, {ZCK_RED, "main", "counter"},
        {ZCK_WRT, "main", "counter"}, {ZCK_WRT, "f", "counter"}, {ZCK_WRT, "f", "tab"},
        {ZCK_CALL, "f", "leaf"}, {ZCK_CALL, "f", "g"}, {ZCK_RED, "g", "counter"}, {ZCK_REF, "main", "f"},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(records.count(e)) << std::get<0>(e) << " " << std::get<1>(e) << " " << std::get<2>(e);
    // The call through the pointer has no known target.
    for (const auto& [kind, from, to] : records) EXPECT_FALSE(kind == ZCK_CALL && from == "run") << to;

    // The store to tab[2] names tab+8 in the listing.
    bool tabPlus8 = false;
    // Index 2 of a 4-byte int array is 8 bytes in. The raw relation keeps that inner address,
    // while the record checked above names the node tab, so both the exact address and its mapping
    // to the enclosing object are covered.
    for (const ListingRelation& r : o.mpu().Relations())
        if (r.kind == ZCK_WRT && r.toAddr == o.Address("tab") + 8) tabPlus8 = true;
    EXPECT_TRUE(tabPlus8);

    EXPECT_EQ(o.Query(&Mpu::GetCFunctionsToCall, "f"), (std::set<std::string>{"leaf", "g"}));
    EXPECT_EQ(o.Query(&Mpu::GetCFunctionsBeCalled, "g"), (std::set<std::string>{"f"}));
    EXPECT_EQ(o.Query(&Mpu::GetCVariablesBeUsedInFunction, "f"), (std::set<std::string>{"counter", "tab"}));

    const char* comment = nullptr;
    EXPECT_TRUE(o.mpu().GetCommentStart(comment));
    EXPECT_STREQ(comment, "#");
}

// Covers the remembered sizes and the two kinds of request that cannot be answered. The count of
// stored sizes shows whether a request was worked out, remembered or turned away.
TEST(X86MpuBuilt, StackSizesAreComputedOnceAndNeverThrow) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir d;
    if (!Build(d, kO0Source, {"-g", "-gdwarf-4", "-O0", "-no-pie", "-fno-pie"}, "o0.elf")) GTEST_SKIP() << "no gcc";
    Opened o(d / "o0.elf");
    PeekMpu& mpu = o.mpu();
    const uint64_t f = o.Id("f");
    const int32_t size = mpu.GetFuncStackSize(f);
    // f makes calls, so its size has the 8 bytes of a pushed return address and, at -O0, its saved
    // frame pointer on top; a result of 8 or less would mean the prologue was not counted.
    EXPECT_GT(size, 8);
    EXPECT_EQ(mpu.StoredSizes(), 1u);
    EXPECT_EQ(mpu.GetFuncStackSize(f), size);
    EXPECT_EQ(mpu.StoredSizes(), 1u);
    EXPECT_EQ(mpu.GetFuncStackSize(0x77), 0);  // not a node: nothing stored
    EXPECT_EQ(mpu.StoredSizes(), 1u);

    // Beyond the last listing line: DisAssembleForFunc fails, the size is 0.
    ZpSymNode far;
    // A node made up by hand with an address past any code of the program. CalcFuncStackSize is
    // called directly, so neither the node look-up nor the remembered sizes stand between the test
    // and the failure.
    far.m_Id = 0x0100000000999999ull;
    far.kind = 16;
    far.address = 0x7FFFFFFF0000ull;
    far.size = 16;
    EXPECT_EQ(mpu.CalcFuncStackSize(far), 0);
}

// The analyser has no reader here; lines are handed to it one at a time in objdump's format of
// address, bytes and text parted by tabs. The call and the xor in the middle lack operands, and
// the last line shows that reading went on after them.
TEST(X86MpuBuilt, UnreadableLineIsDroppedAndTheRestAnalysed) {
    PeekMpu mpu(nullptr);
    mpu.ParseListingLine("0000000000401000 <main>:");
    mpu.ParseListingLine("  401000:\tff d0\tcall");
    mpu.ParseListingLine("  401002:\t31\txor    %eax");
    mpu.ParseListingLine("  401004:\te8 00 00 00 00\tcall   401126 <f>");
    ASSERT_EQ(mpu.Lines().size(), 3u);
    ASSERT_EQ(mpu.Relations().size(), 2u);
    EXPECT_EQ(mpu.Relations()[1].kind, ZCK_CALL);
    // The target comes from the printed operand and not from the bytes: their displacement is zero
    // and would give 0x401004 + 5 = 0x401009.
    EXPECT_EQ(mpu.Relations()[1].toAddr, 0x401126u);
}

// Both functions are exported on purpose. In a shared object another library may replace f, so gcc
// sends the call in g through the PLT; a static f would be called directly and no stub would be
// involved.
const char* kSharedSource = R"(
int f(int x) { return x * 3; }
int g(int x) { return f(x) + 1; }
)";

// Follows a call through the PLT in its parts: the relocated slot that holds f's address, the
// stubs found in the file, and finally the record, which must name f itself and not the stub.
TEST(X86MpuBuilt, SharedObjectCallsThroughThePlt) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir d;
    if (!Build(d, kSharedSource, {"-shared", "-fPIC", "-O0", "-g", "-gdwarf-4"}, "lib.so")) GTEST_SKIP() << "no gcc";
    Opened o(d / "lib.so");
    X86_64::Simulate& sim = o.mpu().GetTable().GetSimulate();
    const uint64_t fAddr = o.Address("f");
    ASSERT_NE(fAddr, 0u);
    bool slot = false;
    // The map goes from slot address to the value the relocation puts there, so the search is by
    // value.
    for (const auto& [at, value] : sim.m_relocations) slot = slot || value == fAddr;
    EXPECT_TRUE(slot) << "no GOT slot of f";
    EXPECT_NE(sim.m_pltEnd, 0u);
    EXPECT_FALSE(sim.m_plt.empty());
    EXPECT_TRUE(o.Records().count({ZCK_CALL, "g", "f"}));
}

// Has its own _start so that it links without the C library, and loops for ever because there is
// nothing for it to return to. With -fpic, reaching counter takes a global offset table, and
// 32-bit code gets its own address for that from a thunk.
const char* k32Source = R"(
int counter;
int get(void) { return counter; }
void _start(void) { counter = get() + 1; for (;;) {} }
)";

// A pc thunk returns its caller's return address in a register. The test checks that the thunks
// are recognised, that they do not appear as called functions, and that the simulated register
// gets the right value, without which counter could not be found.
TEST(X86MpuBuilt, ThirtyTwoBitPcThunks) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir d;
    if (!Build(d, k32Source, {"-m32", "-fpic", "-nostdlib", "-static", "-O0", "-g", "-gdwarf-4"}, "t32.elf"))
        GTEST_SKIP() << "no 32-bit gcc";
    Opened o(d / "t32.elf");
    // 3 is EM_386 in the ELF header; the same analyser class handles it as well as x86-64.
    EXPECT_EQ(o.r->GetElfMachine(), 3u);
    X86_64::Simulate& sim = o.mpu().GetTable().GetSimulate();
    // readelf names the thunks whole.
    const auto funcs = FunctionAddresses(d / "t32.elf");
    // A thunk may be keyed by its plain name or, when the linker made it local, by "file:name", so
    // the end of the key is compared after a colon. The length test comes first because the
    // subtraction would wrap round for a shorter key. 0 means not found.
    auto thunk = [&](const std::string& name) {
        for (const auto& [key, a] : funcs)
            if (key == name || (key.size() > name.size() && key.compare(key.size() - name.size() - 1, std::string::npos, ":" + name) == 0))
                return a;
        return uint64_t{0};
    };
    const uint64_t ax = thunk("__x86.get_pc_thunk.ax"), bx = thunk("__x86.get_pc_thunk.bx");
    ASSERT_NE(ax, 0u);
    ASSERT_NE(bx, 0u);
    // The register is noted under its 64-bit name even for a 32-bit file; the check on "%eax"
    // further down reads the low half of the same register.
    EXPECT_EQ(sim.m_pcThunks.at(ax), "%rax");
    EXPECT_EQ(sim.m_pcThunks.at(bx), "%rbx");
    EXPECT_EQ(o.mpu().GetPcThunks(), (std::set<uint64_t>{ax, bx}));
    for (const ListingRelation& r : o.mpu().Relations()) EXPECT_FALSE(r.toAddr == ax || r.toAddr == bx);
    // The table's CALL record at the thunk is answered, but no relation comes of it.
    Zp_Dasm line;
    // A hand-made call of 5 bytes at 0x8049003. The thunk hands back the address after the call,
    // 0x8049003 + 5 = 0x8049008, and that is the value expected in the register below. The target
    // is written into the text, as that is where the thunk's address has to be recognised.
    line.addr.address = 0x8049003;
    line.codeText = "e8 33 00 00 00";
    line.asmText = "call   " + (std::stringstream() << std::hex << ax).str() + " <__x86.get_pc_thunk.ax>";
    std::vector<ListingRelation> out;
    EXPECT_TRUE(o.mpu().AnalyzeListingInsn(line, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(o.mpu().GetTable().GetSimulate().m_regs.GetValue("%eax"), 0x8049008u);
    const auto records = o.Records();
    EXPECT_TRUE(records.count({ZCK_RED, "get", "counter"}));
    EXPECT_TRUE(records.count({ZCK_WRT, "_start", "counter"}));
    EXPECT_TRUE(records.count({ZCK_CALL, "_start", "get"}));
}

// The opposite case to the shared object: a file with no PLT, no relocations and no thunks. The
// step that reads them must still report success, can be run a second time, and direct calls are
// found as usual.
TEST(X86MpuBuilt, StaticFileWithoutDynamicSections) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir d;
    if (!Build(d, k32Source, {"-nostdlib", "-static", "-O0", "-g", "-gdwarf-4", "-fno-pie", "-no-pie"}, "s64.elf"))
        GTEST_SKIP() << "no gcc";
    Opened o(d / "s64.elf");
    X86_64::Simulate& sim = o.mpu().GetTable().GetSimulate();
    EXPECT_TRUE(o.mpu().OnDumperFinished());
    EXPECT_TRUE(sim.m_relocations.empty());
    EXPECT_TRUE(sim.m_pcThunks.empty());
    EXPECT_EQ(sim.m_pltEnd, 0u);
    EXPECT_TRUE(o.Records().count({ZCK_CALL, "_start", "get"}));
}


// Section header fields of an ELF image of either class, patched in place.
struct ElfPatch {
    std::string bytes;
    bool is64 = true;
    // Reads n bytes with the lowest first, so the bytes 34 12 give 0x1234. The cast matters where
    // char is signed: a byte of 0x80 or more would otherwise spread ones over the upper bits. The
    // caller must keep at + n within the image.
    uint64_t U(size_t at, int n) const {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    }
    // The reverse of U(): writes the lowest byte first and drops whatever does not fit in n bytes.
    // The image keeps its length, so nothing after the field moves.
    void Put(size_t at, int n, uint64_t v) {
        for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // Finds a section header by name and returns its offset in the file. Section names are offsets
    // into a string table that is itself a section, so that one is located first through the ELF
    // header. 0 means not found; it cannot be a real answer, as the ELF header is there.
    size_t Header(const std::string& name) const {
        const uint64_t shoff = is64 ? U(0x28, 8) : U(0x20, 4);
        const uint64_t shentsize = is64 ? U(0x3A, 2) : U(0x2E, 2);
        const uint64_t shnum = is64 ? U(0x3C, 2) : U(0x30, 2);
        const uint64_t shstrndx = is64 ? U(0x3E, 2) : U(0x32, 2);
        const size_t strHdr = shoff + shstrndx * shentsize;
        const uint64_t strOff = is64 ? U(strHdr + 0x18, 8) : U(strHdr + 0x10, 4);
        for (uint64_t i = 0; i < shnum; ++i) {
            const size_t h = shoff + i * shentsize;
            if (std::string(bytes.c_str() + strOff + U(h, 4)) == name) return h;
        }
        return 0;
    }
    // Field offsets inside a section header.
    size_t Offset() const { return is64 ? 0x18 : 0x10; }
    // These offsets are to be added to what Header() returns, and the fields are W() bytes wide: 8
    // in the 64-bit class, 4 in the 32-bit one. Writing 8 bytes in a 32-bit header would run over
    // the next field.
    size_t Size() const { return is64 ? 0x20 : 0x14; }
    size_t EntSize() const { return is64 ? 0x38 : 0x24; }
    int W() const { return is64 ? 8 : 4; }
};

using X64LogCapture = TestLog;

// Damages one header field at a time in a good library and expects the table to be skipped with a
// message, not read. The relocation count of the undamaged file is the yardstick.
TEST(X86MpuBuilt, BrokenDynamicTablesAreSkipped) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir d;
    if (!Build(d, kSharedSource, {"-shared", "-fPIC", "-O0"}, "lib.so")) GTEST_SKIP() << "no gcc";
    ElfPatch base{ReadAll(d / "lib.so")};
    size_t count;
    {
        // Opened without a dumper run, like the damaged files below, so the counts come from the
        // same single step and can be compared.
        Opened o(d / "lib.so", false);
        count = o.mpu().GetTable().GetSimulate().m_relocations.size();
        ASSERT_GT(count, 0u);
    }
    struct Case {
        const char* name;
        const char* section;
        int field;  // 0 entry size, 1 size beyond the file
        uint64_t value;
        bool none;  // no relocation at all is entered
        const char* log;
    };
    const std::vector<Case> cases = {
        {"dynsym entry size 0", ".dynsym", 0, 0, true, ".dynsym skipped: entry size 0"},
        {"dynsym entry below Elf64_Sym", ".dynsym", 0, 8, true, ".dynsym skipped: entry size below its record"},
        {"rela.plt entry size 0", ".rela.plt", 0, 0, false, ".rela.plt skipped: entry size 0"},
        {"rela.plt entry below Elf64_Rela", ".rela.plt", 0, 16, false, ".rela.plt skipped: entry size below"},
        {"rela.plt beyond the file", ".rela.plt", 1, 1ull << 40, false, ".rela.plt skipped: contents beyond"},
    };
    for (const Case& c : cases) {
        // Elf64_Sym and Elf64_Rela are both 24 bytes, so the sizes 8 and 16 are too small without
        // being zero; the two conditions have messages of their own. Without .dynsym no relocation
        // can find its symbol, hence none is entered, while losing .rela.plt takes away just its
        // own share.
        SCOPED_TRACE(c.name);
        ElfPatch p = base;
        const size_t h = p.Header(c.section);
        ASSERT_NE(h, 0u);
        p.Put(h + (c.field == 0 ? p.EntSize() : p.Size()), p.W(), c.value);
        // The case's position in the vector makes the file name. That works because c is a
        // reference into cases; with a copy the pointer difference would mean nothing.
        const std::string file = d / (std::string("patched") + std::to_string(&c - cases.data()) + ".so");
        WriteAll(file, p.bytes);
        // objdump itself refuses such files: the step is run alone.
        X64LogCapture log;
        Opened o(file, false);
        const size_t now = o.mpu().GetTable().GetSimulate().m_relocations.size();
        if (c.none)
            EXPECT_EQ(now, 0u);
        else
            EXPECT_LT(now, count);
        // The capture object was made before the file was opened, as the message is written during
        // the constructor.
        EXPECT_TRUE(log.Has(c.log));
    }
    {
        SCOPED_TRACE("symbol index beyond .dynsym");
        ElfPatch p = base;
        const size_t h = p.Header(".rela.plt");
        ASSERT_NE(h, 0u);
        const uint64_t at = p.U(h + p.Offset(), 8);
        // An Elf64_Rela starts with the 8-byte offset, followed by the 8-byte r_info whose upper
        // half is the symbol index. In little-endian order that half lies at 8 + 4 = 12. 999 is
        // far beyond the few symbols of this library.
        p.Put(at + 12, 4, 999);  // upper half of the first entry's r_info
        WriteAll(d / "index.so", p.bytes);
        Opened o(d / "index.so", false);
        EXPECT_TRUE(o.mpu().GetTable().GetSimulate().m_relocations.empty());
    }
}

// 32-bit x86 uses relocations without addends, in .rel sections. The test first finds f's slot in
// a normal library and then offers the same data under the name .rela.plt, where it has to be
// passed over.
TEST(X86MpuBuilt, Machine3ReadsOnlyRelSections) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir d;
    if (!Build(d, kSharedSource, {"-m32", "-shared", "-fpic", "-nostdlib", "-O0"}, "l32.so"))
        GTEST_SKIP() << "no 32-bit gcc";
    uint64_t slot = 0, fAddr = 0;
    {
        Opened o(d / "l32.so");
        fAddr = o.Address("f");
        for (const auto& [at, value] : o.mpu().GetTable().GetSimulate().m_relocations)
            if (value == fAddr) slot = at;
        ASSERT_NE(slot, 0u) << "f's slot from .rel.plt";
    }
    // The same relocations under the name .rela.plt: ignored for machine 3.
    if (!outside::Run({"objcopy", "--rename-section", ".rel.plt=.rela.plt", d / "l32.so", d / "renamed.so"})
             .Succeeded())
        GTEST_SKIP() << "objcopy failed";
    ElfPatch p{ReadAll(d / "renamed.so"), false};
    const size_t h = p.Header(".rela.plt");
    ASSERT_NE(h, 0u);
    // 8 bytes is the size of an Elf32_Rel record. With a fitting entry size the section cannot
    // have been dropped for its size, so the missing slot has to come from the section's name.
    p.Put(h + p.EntSize(), 4, 8);  // readable entries, had they been read
    WriteAll(d / "renamed.so", p.bytes);
    Opened o(d / "renamed.so", false);
    EXPECT_EQ(o.mpu().GetTable().GetSimulate().m_relocations.count(slot), 0u);
}

// The listing read from the dumper's pipe while it still writes, in odd
// pieces with pauses, equals the one read from the finished file.
TEST(X86Listing, ReadWhileTheDumperWritesEqualsTheFinishedFile) {
    const std::string fake = QUARRIN_FAKE_DUMPER;
    if (!fs::exists(fake)) GTEST_SKIP() << "fake dumper not built";
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    TempDir tmp;
    const fs::path folder = fs::path(tmp.path) / "case";
    fs::create_directories(folder);
    for (const char* fixture : {"x86_64/c-O0.elf", "x86_64/pie-cpp-O2.elf"}) {
        SCOPED_TRACE(fixture);
        const std::string elf = X64Fixture(fixture);
        const platform::ProcessResult listing = outside::Run({"objdump", "--demangle", "-d", elf});
        ASSERT_TRUE(listing.Succeeded());
        WriteAll((folder / "stdout.txt").string(), listing.out);
        ::setenv("QUARRIN_FAKE_DUMPER_CASE", folder.c_str(), 1);

        // Opened points the dumper setting at the real objdump in its constructor, so the switch
        // to the fake one has to wait until after this line.
        Opened o(elf, false);
        PeekMpu& whole = o.mpu();  // OnDumperFinished has run
        whole.ReadFile((folder / "stdout.txt").string());
        ASSERT_GT(whole.Lines().size(), 100u);
        // A copy, so the expected relations stay fixed while other analysers are run over the same
        // reader.
        const std::vector<ListingRelation> expected = whole.Relations();
        ASSERT_GT(expected.size(), 20u);

        Mpu_Generic::SetDumperSetting("objdump", fake);
        for (const char* chunk : {"1,0", "7,50", "997,300", "65536,0"}) {
            SCOPED_TRACE(chunk);
            ::setenv("QUARRIN_FAKE_DUMPER_CHUNK", chunk, 1);
            // A new analyser for each way of cutting the output, so nothing from the last pass can
            // hide a line lost at a piece's edge. The values go from a single byte at a time to
            // pieces that hold many lines.
            PeekMpu piped(o.r.get());
            ASSERT_TRUE(piped.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            // The sizes are asserted first so that the loop's index is good for both listings;
            // asserting inside the loop stops at the first difference, as one lost line would
            // shift all that follow.
            ASSERT_EQ(piped.Lines().size(), whole.Lines().size());
            for (size_t i = 0; i < whole.Lines().size(); ++i) {
                ASSERT_EQ(piped.Lines().Address(i), whole.Lines().Address(i)) << i;
                ASSERT_EQ(piped.Lines().Code(i), whole.Lines().Code(i)) << i;
                ASSERT_EQ(piped.Lines().Text(i), whole.Lines().Text(i)) << i;
            }
            const std::vector<ListingRelation>& got = piped.Relations();
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].kind, expected[i].kind) << i;
                EXPECT_EQ(got[i].fromAddr, expected[i].fromAddr) << i;
                EXPECT_EQ(got[i].toAddr, expected[i].toAddr) << i;
            }
        }
        ::unsetenv("QUARRIN_FAKE_DUMPER_CHUNK");
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        Mpu_Generic::SetDumperSetting("objdump", "");
    }
}

}  // namespace

namespace {

// Every call record of the analysis, in order.
std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint64_t>> RecordsOf(Mpu& mpu) {
    // Unlike Opened::Records(), this keeps the order and the repeats and compares addresses and
    // node ids, so it shows a record made twice or in another place.
    ZpArray<Zp_CallInf>* ci = nullptr;
    mpu.GetCallInf(ci, true);
    std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint64_t>> out;
    if (ci)
        for (const Zp_CallInf& c : *ci)
            out.emplace_back(c.kind, c.from.address, c.fromNode, c.to.address, c.toNode);
    return out;
}

// A listing analysed without keeping its lines (a run that prints no
// instruction, or an analysis told that no view wants them soon) gives the
// relations of a kept one and holds no line after the run; each function's
// count and stack size are the kept listing's, from the listing's outline
// without the lines when no view wants them, and a later need lists the lines
// again, as the kept listing has them. The
// longest listing is the fixture's many times over, longer than the lines
// held while analysed.
TEST(X86Listing, LinesNotKeptAreListedAgainWhenNeeded) {
    // Compares three analysers on the same text: one keeps its lines, one has the global setting
    // against keeping, and one was told through its reader that the lines are not wanted. The
    // order of the checks matters, because some of them bring the lines back.
    const std::string fake = QUARRIN_FAKE_DUMPER;
    if (!fs::exists(fake)) GTEST_SKIP() << "fake dumper not built";
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    const struct {
        const char* fixture;
        int copies;
    } cases[] = {{"x86_64/c-O0.elf", 1},
                 {"x86_64/pie-cpp-O2.elf", 1},
                 {"x86_64/hotcold-O2.elf", 1},
                 {"x86_64/cpp-O0.elf", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string elf = X64Fixture(c.fixture);
        const platform::ProcessResult listing = outside::Run({"objdump", "--demangle", "-d", elf});
        ASSERT_TRUE(listing.Succeeded());
        TempDir tmp;
        const fs::path folder = fs::path(tmp.path) / "case";
        fs::create_directories(folder);
        std::string repeated;
        // Thirty copies make a listing beyond 4096 lines, so lines have to be let go while the
        // reading is still under way and not just at its end.
        for (int k = 0; k < c.copies; ++k) repeated += listing.out;
        WriteAll((folder / "stdout.txt").string(), repeated);
        ::setenv("QUARRIN_FAKE_DUMPER_CASE", folder.c_str(), 1);

        Opened o(elf, false);
        Mpu_Generic::SetDumperSetting("objdump", fake);
        PeekMpu kept(o.r.get());
        ASSERT_TRUE(kept.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
        // The setting is shared by the whole process and is turned back as soon as this one
        // listing has been started, so that the next analyser differs by the reader's wish alone.
        Mpu_Generic::SetListingKept(false);
        PeekMpu dropped(o.r.get());
        ASSERT_TRUE(dropped.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
        Mpu_Generic::SetListingKept(true);
        // The reader's analyser of a create, its listing read ahead.
        o.r->SetListingLinesKept(false);
        // The reader makes this analyser through the factory table, which Opened has pointed at
        // PeekMpu; that is what makes the cast on the next line valid.
        o.r->MakeMpuClass(true);
        PeekMpu& unwanted = *static_cast<PeekMpu*>(o.r->m_mpu.get());

        const std::vector<ListingRelation>& expected = kept.Relations();
        ASSERT_GT(expected.size(), 20u);
        EXPECT_GT(kept.Lines().size(), c.copies > 1 ? 4096u : 100u);
        for (PeekMpu* mpu : {&dropped, &unwanted}) {
            SCOPED_TRACE(mpu == &dropped ? "not kept" : "not wanted");
            const std::vector<ListingRelation>& got = mpu->Relations();
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].kind, expected[i].kind) << i;
                EXPECT_EQ(got[i].fromAddr, expected[i].fromAddr) << i;
                EXPECT_EQ(got[i].toAddr, expected[i].toAddr) << i;
            }
            // Asked before any count or size, since for the analyser with the global setting those
            // requests list the code again. Relations() and Lines() go through EnsureListing, and
            // that alone must not bring the lines back.
            EXPECT_TRUE(mpu->Lines().empty());

            int functions = 0, sized = 0;
            std::vector<ZpSymNode> counted;
            for (const auto& [id, n] : o.r->LabelNodes()) {
                if (n.kind != 16 && n.kind != 17) continue;
                ++functions;
                int64_t keptCount = 0, droppedCount = 0;
                const bool keptCounted = kept.CountFuncAsmLines(n, keptCount);
                EXPECT_EQ(mpu->CountFuncAsmLines(n, droppedCount), keptCounted) << std::hex << n.address;
                EXPECT_EQ(droppedCount, keptCount) << std::hex << n.address;
                const int32_t size = kept.GetFuncStackSize(id);
                EXPECT_EQ(mpu->GetFuncStackSize(id), size) << std::hex << n.address;
                sized += size != 0;
                // Only functions the kept listing could count are compared line by line
                // afterwards; for the others the two analysers merely have to agree that they
                // cannot be counted.
                if (keptCounted) counted.push_back(n);
            }
            EXPECT_GT(functions, 3);
            EXPECT_GT(sized, 0);
            // Only the analysis told that no view wants the lines keeps an outline of them.
            EXPECT_EQ(mpu->Lines().empty(), mpu == &unwanted) << "counted and sized without the lines";
            for (const ZpSymNode& n : counted) {
                // The two references belong to different analysers, so the second call does not
                // disturb the first result. For the analysers without lines this request is the
                // one that makes the code be listed again.
                const ZpArray<Zp_Dasm>& a = kept.DisAssembleForFunc(n);
                const ZpArray<Zp_Dasm>& b = mpu->DisAssembleForFunc(n);
                ASSERT_EQ(b.GetSize(), a.GetSize()) << std::hex << n.address;
                for (int64_t i = 0; i < a.GetSize(); ++i) {
                    EXPECT_EQ(b[i].addr.address, a[i].addr.address);
                    EXPECT_EQ(b[i].codeText, a[i].codeText);
                    EXPECT_EQ(b[i].asmText, a[i].asmText);
                }
            }
            EXPECT_EQ(mpu->Lines().size(), kept.Lines().size()) << "listed again";
        }
        // The analysis of lines not wanted lets its relations go; the analysis
        // of another display lists the code again for them.
        const auto records = RecordsOf(kept);
        ASSERT_GT(records.size(), 20u);
        EXPECT_EQ(RecordsOf(unwanted), records);
        // The analysis has turned the relations into records and released them. Dropping the
        // records and asking again must therefore go back to the code, and still give the same
        // list.
        EXPECT_TRUE(unwanted.Relations().empty());
        unwanted.FreeCallInf();
        EXPECT_EQ(RecordsOf(unwanted), records);
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        Mpu_Generic::SetDumperSetting("objdump", "");
    }
}

}  // namespace

namespace {

// Switches reading ahead on and keeping lines off for the length of a test and restores the usual
// settings after it. A failed ASSERT leaves the test function at once, so the restoring has to be
// in a destructor or the next tests would run with the wrong modes.
struct ListingModes {
    ListingModes() {
        Mpu_Generic::SetListingAhead(true);
        Mpu_Generic::SetListingKept(false);
    }
    ~ListingModes() {
        Mpu_Generic::SetListingAhead(false);
        Mpu_Generic::SetListingKept(true);
        Mpu_Generic::SetListingSplitBytes(512 * 1024);
        Mpu_Generic::SetDumperSetting("objdump", "");
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
    }
};

// Order counts as well as content. A failed ASSERT in here ends the helper and not the test that
// called it; it is there so that the loop does not index past the shorter vector.
void ExpectSameRelations(const std::vector<ListingRelation>& got, const std::vector<ListingRelation>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << i;
        EXPECT_EQ(got[i].fromAddr, expected[i].fromAddr) << i;
        EXPECT_EQ(got[i].toAddr, expected[i].toAddr) << i;
    }
}

// A listing read ahead is made by two objdump runs at once, split at a
// function start; their relations, joined, are the one run's, in its order,
// and so are the lines when they are kept: the second piece's analyser starts
// afresh at its first function, with the PLT stubs the first piece read
// (plt-calls.so calls through them on both sides of the split).
TEST(X86Listing, TwoPiecesAtOnceGiveTheOneRunsRelationsAndLines) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    ListingModes modes;
    for (const bool keep : {false, true}) {
        Mpu_Generic::SetListingKept(keep);
        for (const char* fixture :
             {"x86_64/c-O2.elf", "x86_64/pie-c-O2.elf", "x86_64/pie-cpp-O2.elf", "x86_64/cpp-O0.elf", "x86_64/plt-calls.so"}) {
            SCOPED_TRACE(std::string(fixture) + (keep ? ", lines kept" : ""));
            const std::string elf = X64Fixture(fixture);
            Opened o(elf, false);
            // The split size is a threshold: UINT64_MAX lies above any file's code, so one run
            // does it all, and 0 further down makes even a small fixture split. The split address
            // tells the two apart, being 0 for a single run.
            Mpu_Generic::SetListingSplitBytes(UINT64_MAX);
            PeekMpu one(o.r.get());
            ASSERT_TRUE(one.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            EXPECT_EQ(one.ListingSplitAddress(), 0u);
            const std::vector<ListingRelation>& expected = one.Relations();
            ASSERT_GT(expected.size(), 20u);

            Mpu_Generic::SetListingSplitBytes(0);
            PeekMpu two(o.r.get());
            ASSERT_TRUE(two.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            const uint64_t at = two.ListingSplitAddress();
            ASSERT_NE(at, 0u);
            // Relations on both sides of the split.
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const ListingRelation& r) { return r.fromAddr < at; }));
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const ListingRelation& r) { return r.fromAddr >= at; }));
            // The comparison says something about the joining only because relations were just
            // shown to lie on both sides of the split.
            ExpectSameRelations(two.Relations(), expected);
            // With lines not kept, the loop stops at the relations: an analyser that dropped its
            // lines has none to compare.
            if (!keep) continue;
            const DasmListing& a = one.Lines();
            const DasmListing& b = two.Lines();
            ASSERT_EQ(b.size(), a.size());
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(b.Address(i), a.Address(i)) << i;
                ASSERT_EQ(b.Code(i), a.Code(i)) << i;
                ASSERT_EQ(b.Text(i), a.Text(i)) << i;
            }
        }
    }
}

// A listing not kept is made without the instruction bytes, each length
// read from the file: its relations are those of the listing with them. A
// dumper that prints the bytes all the same is read as such, and a line
// whose length the file does not give has the listing made again with them.
TEST(X86Listing, WithoutTheBytesGivesTheRelationsOfTheListingWithThem) {
    const std::string fake = QUARRIN_FAKE_DUMPER;
    if (!fs::exists(fake)) GTEST_SKIP() << "fake dumper not built";
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    ListingModes modes;
    Mpu_Generic::SetListingSplitBytes(UINT64_MAX);
    TempDir tmp;
    const fs::path folder = fs::path(tmp.path) / "case";
    fs::create_directories(folder);
    const std::string record = (fs::path(tmp.path) / "args").string();
    // Looks at the arguments the fake dumper noted down. An empty record is not taken for a run
    // with bytes, so the answer is true only when a run was recorded and it lacked the option that
    // leaves the bytes out.
    auto askedForBytes = [&] {
        const std::string args = ReadAll(record);
        return !args.empty() && args.find("--no-show-raw-insn") == std::string::npos;
    };
    for (const char* fixture : {"x86_64/c-O2.elf", "x86_64/pie-c-O2.elf", "x86_64/pie-cpp-O2.elf", "x86_64/plt-calls.so",
                                "x86_64/hotcold-O2.elf"}) {
        SCOPED_TRACE(fixture);
        const std::string elf = X64Fixture(fixture);
        const platform::ProcessResult bytes = outside::Run({"objdump", "--demangle", "-d", elf});
        const platform::ProcessResult noBytes = outside::Run({"objdump", "--demangle", "-d", "--no-show-raw-insn", elf});
        ASSERT_TRUE(bytes.Succeeded() && noBytes.Succeeded());
        // If this objdump printed the same text both ways, the rest of the test would compare a
        // listing with itself.
        ASSERT_NE(bytes.out, noBytes.out);
        Opened o(elf, false);
        // Not read ahead: listed with the bytes.
        Mpu_Generic::SetListingAhead(false);
        PeekMpu kept(o.r.get());
        ASSERT_TRUE(kept.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
        const std::vector<ListingRelation>& expected = kept.Relations();
        ASSERT_GT(expected.size(), 20u);
        Mpu_Generic::SetListingAhead(true);
        {
            // The same reader and file with reading ahead switched on and the real objdump: here
            // the instruction lengths have to come from the file, as the listing does not show
            // them.
            PeekMpu dropped(o.r.get());
            ASSERT_TRUE(dropped.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            ExpectSameRelations(dropped.Relations(), expected);
        }

        ::setenv("QUARRIN_FAKE_DUMPER_CASE", folder.c_str(), 1);
        ::setenv("QUARRIN_FAKE_DUMPER_RECORD", record.c_str(), 1);
        Mpu_Generic::SetDumperSetting("objdump", fake);
        WriteAll((folder / "stdout.txt").string(), bytes.out);
        {
            SCOPED_TRACE("the bytes printed all the same");
            // The last fixture's file may still be there. With it gone, the fake dumper has just
            // the listing with bytes to print, whatever it is asked for.
            fs::remove(folder / "stdout-nobytes.txt");
            PeekMpu dropped(o.r.get());
            ASSERT_TRUE(dropped.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            ExpectSameRelations(dropped.Relations(), expected);
            // The bytes were there although not asked for, and the analyser made do with them: the
            // recorded run is still the one that asked for none.
            EXPECT_FALSE(askedForBytes());
        }
        {
            SCOPED_TRACE("a line outside the code");
            // A move at an address of no code section, after the first function's label.
            std::string edited = noBytes.out;
            const size_t label = edited.find(">:\n");
            ASSERT_NE(label, std::string::npos);
            // Inserted after the three characters ">:" and line break, so the line becomes the
            // first instruction of the first function. No code section has address 1, so its
            // length cannot be looked up and the listing must be made again; that run is served
            // the untouched listing with bytes.
            edited.insert(label + 3, "       1:\tmov    %rax,%rbx\n");
            WriteAll((folder / "stdout-nobytes.txt").string(), edited);
            PeekMpu dropped(o.r.get());
            ASSERT_TRUE(dropped.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            ExpectSameRelations(dropped.Relations(), expected);
            EXPECT_TRUE(askedForBytes());
        }
        ::unsetenv("QUARRIN_FAKE_DUMPER_RECORD");
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        Mpu_Generic::SetDumperSetting("objdump", "");
    }
}

// Stops at the first difference, with the address in hex for looking it up in objdump's output.
void ExpectSameLines(const DasmListing& got, const DasmListing& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(got.Address(i), expected.Address(i)) << i;
        ASSERT_EQ(got.Code(i), expected.Code(i)) << std::hex << expected.Address(i);
        ASSERT_EQ(got.Text(i), expected.Text(i)) << std::hex << expected.Address(i);
    }
}

// A kept listing read ahead is made without the instruction bytes too: each
// line's bytes come from the file, padded and wrapped onto lines of their own
// as objdump prints them, so the lines and relations are those of the listing
// with the bytes, in one run or two. A line whose bytes the file does not give
// has the listing made again with them, and nothing of the first run stays.
TEST(X86Listing, KeptWithoutTheBytesHasTheLinesObjdumpPrints) {
    const std::string fake = QUARRIN_FAKE_DUMPER;
    if (!fs::exists(fake)) GTEST_SKIP() << "fake dumper not built";
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    ListingModes modes;
    TempDir tmp;
    const fs::path folder = fs::path(tmp.path) / "case";
    fs::create_directories(folder);
    const std::string record = (fs::path(tmp.path) / "args").string();
    for (const char* fixture : {"x86_64/c-O2.elf", "x86_64/pie-cpp-O2.elf", "x86_64/plt-calls.so", "x86_64/hotcold-O2.elf",
                                "x86_64/cpp-O0.elf"}) {
        SCOPED_TRACE(fixture);
        const std::string elf = X64Fixture(fixture);
        const platform::ProcessResult bytes = outside::Run({"objdump", "--demangle", "-d", elf});
        const platform::ProcessResult noBytes = outside::Run({"objdump", "--demangle", "-d", "--no-show-raw-insn", elf});
        ASSERT_TRUE(bytes.Succeeded() && noBytes.Succeeded());
        Opened o(elf, false);
        // ListingModes has just switched keeping off, and this test is about kept lines, so it is
        // switched on again for each fixture.
        Mpu_Generic::SetListingKept(true);
        Mpu_Generic::SetListingAhead(false);
        Mpu_Generic::SetListingSplitBytes(UINT64_MAX);
        // The reference: read in one run, not ahead, and with the bytes printed by objdump itself.
        PeekMpu with(o.r.get());
        ASSERT_TRUE(with.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
        const DasmListing& expected = with.Lines();
        ASSERT_GT(expected.size(), 100u);
        // Instructions of more than 7 bytes go on two lines.
        size_t wrapped = 0;
        // A continuation line has bytes but no text. An instruction of 10 bytes, for example,
        // fills one line with 7 and a second with the other 3. The check after the loop makes sure
        // the fixture has such instructions, so the wrapping really is compared.
        for (size_t i = 0; i < expected.size(); ++i) wrapped += expected.Text(i).empty();
        EXPECT_GT(wrapped, 0u);
        Mpu_Generic::SetListingAhead(true);
        for (const uint64_t split : {UINT64_MAX, uint64_t{0}}) {
            SCOPED_TRACE(split ? "one run" : "two pieces");
            Mpu_Generic::SetListingSplitBytes(split);
            PeekMpu without(o.r.get());
            ASSERT_TRUE(without.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            ExpectSameLines(without.Lines(), expected);
            ExpectSameRelations(without.Relations(), with.Relations());
        }

        Mpu_Generic::SetListingSplitBytes(UINT64_MAX);
        ::setenv("QUARRIN_FAKE_DUMPER_CASE", folder.c_str(), 1);
        ::setenv("QUARRIN_FAKE_DUMPER_RECORD", record.c_str(), 1);
        Mpu_Generic::SetDumperSetting("objdump", fake);
        WriteAll((folder / "stdout.txt").string(), bytes.out);
        // A move at an address of no code section, after the first function's label.
        std::string outside = noBytes.out;
        const size_t label = outside.find(">:\n");
        ASSERT_NE(label, std::string::npos);
        outside.insert(label + 3, "       1:\tmov    %rax,%rbx\n");
        // The first function's second line left out: the first seems longer
        // to objdump than in the file.
        std::string skipped = noBytes.out;
        // Finds the end of the second instruction line; the erase then takes from the end of the
        // first line up to there, so the first line is followed directly by the third. The first
        // instruction then seems to reach to the third one's address, which disagrees with the
        // length in the file.
        const size_t second = skipped.find('\n', skipped.find('\n', label + 3) + 1);
        skipped.erase(skipped.find('\n', label + 3), second - skipped.find('\n', label + 3));
        const struct {
            const char* what;
            const std::string* listing;  // served without the bytes
            bool relisted;
        } cases[] = {{"as objdump prints it", &noBytes.out, false},
                     {"the bytes printed all the same", &bytes.out, false},
                     {"a line outside the code", &outside, true},
                     {"a line left out", &skipped, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            WriteAll((folder / "stdout-nobytes.txt").string(), *c.listing);
            // Cleared before each case so that the arguments read below come from this case's runs
            // and not from the one before.
            fs::remove(record);
            PeekMpu without(o.r.get());
            ASSERT_TRUE(without.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            ExpectSameLines(without.Lines(), expected);
            // The relations are checked in the relisted cases too: whatever the abandoned run had
            // gathered would show up here as extra entries.
            ExpectSameRelations(without.Relations(), with.Relations());
            const std::string args = ReadAll(record);
            EXPECT_EQ(args.find("--no-show-raw-insn") == std::string::npos, c.relisted) << "the last run's arguments";
        }
        ::unsetenv("QUARRIN_FAKE_DUMPER_RECORD");
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        Mpu_Generic::SetDumperSetting("objdump", "");
    }
}

// A piece whose dumper fails leaves nothing behind: the one run lists the
// file and gives its answer, its relations or its error.
TEST(X86Listing, APieceThatFailsGivesTheOneRunsAnswer) {
    // Makes the pieces of a split listing fail and looks at what the fallback gives, first when
    // the single run still prints the code and then when it prints nothing.
    const std::string fake = QUARRIN_FAKE_DUMPER;
    if (!fs::exists(fake)) GTEST_SKIP() << "fake dumper not built";
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    ListingModes modes;
    const std::string elf = X64Fixture("x86_64/pie-c-O2.elf");
    const platform::ProcessResult listing = outside::Run({"objdump", "--demangle", "-d", elf});
    ASSERT_TRUE(listing.Succeeded());
    Opened o(elf, false);
    Mpu_Generic::SetListingSplitBytes(UINT64_MAX);
    PeekMpu real(o.r.get());
    ASSERT_TRUE(real.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
    const std::vector<ListingRelation>& expected = real.Relations();
    ASSERT_GT(expected.size(), 20u);

    // The stand-in prints the whole listing whatever its range: pieces that
    // succeeded would give every relation twice.
    TempDir tmp;
    const fs::path folder = fs::path(tmp.path) / "case";
    fs::create_directories(folder);
    WriteAll((folder / "stdout.txt").string(), listing.out);
    // Makes the fake dumper end with status 1 in every run, the fallback included. A single run
    // that printed a listing is used in spite of that status, while the pieces are thrown away.
    WriteAll((folder / "exit").string(), "1");
    ::setenv("QUARRIN_FAKE_DUMPER_CASE", folder.c_str(), 1);
    Mpu_Generic::SetDumperSetting("objdump", fake);
    Mpu_Generic::SetListingSplitBytes(0);
    {
        PeekMpu failing(o.r.get());
        ASSERT_TRUE(failing.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
        ExpectSameRelations(failing.Relations(), expected);
    }
    // No line at all: the one run's error.
    WriteAll((folder / "stdout.txt").string(), "");
    PeekMpu empty(o.r.get());
    // Starting the listing succeeds even though nothing will come of it; the error is raised at
    // the first need of the result, so a caller has to be ready for it there.
    ASSERT_TRUE(empty.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
    try {
        empty.Relations();
        ADD_FAILURE() << "no error";
    } catch (const ZEPSymLibException& e) {
        EXPECT_EQ(ZpErrorCode(e), -2983);
    }
}

// Stack sizes can be worked out on another thread while the analysis goes on. The hook forces the
// awkward order, in which a size is asked for before that work has begun, and the results are
// compared with those of an analyser asked for one function at a time.
TEST(X86StackAhead, SizesWorkedOutBesideTheAnalysisAreTheSizesAskedForOneByOne) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    for (const char* fixture : {"x86_64/c-O0.elf", "x86_64/c-O2.elf", "x86_64/cpp-O2.elf", "x86_64/pie-cpp-O0.elf",
                                "x86_64/hotcold-O2.elf", "x86_64/plt-calls.so"}) {
        for (const bool linesKept : {true, false}) {
            SCOPED_TRACE(std::string(fixture) + (linesKept ? "" : ", lines not kept"));
            const std::string elf = X64Fixture(fixture);
            Opened o(elf, false);
            PeekMpu oneByOne(o.r.get());
            ASSERT_TRUE(oneByOne.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            oneByOne.Lines();

            std::promise<void> go;
            std::shared_future<void> released = go.get_future().share();
            std::atomic<int> started{0}, waited{0};
            std::once_flag once;
            // Called both from the hook and from Unhook, on a promise that may be set once; a
            // second set_value would throw, hence the once flag.
            auto letGo = [&] { std::call_once(once, [&] { go.set_value(); }); };
            // The worker is held at its start until another caller reports that it is waiting for
            // it. The shared future is captured by value, the counters by reference, so the hook
            // has to be taken out before they go out of scope.
            Mpu_X86_64::SetStackAheadHook([&, released](Mpu_X86_64::StackAheadPoint point) {
                if (point == Mpu_X86_64::StackAheadPoint::kStart) {
                    ++started;
                    released.wait();
                } else {
                    ++waited;
                    letGo();
                }
            });
            // Takes the hook out before releasing the worker, so no new worker can run into it.
            // The release is needed when the test ends early: a worker still held would never
            // finish.
            struct Unhook {
                std::function<void()> letGo;
                ~Unhook() {
                    Mpu_X86_64::SetStackAheadHook({});
                    letGo();
                }
            } unhook{letGo};
            PeekMpu ahead(o.r.get());
            ahead.SetListingLinesKept(linesKept);
            ASSERT_TRUE(ahead.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
            ahead.Analysis();
            // Asked while the sizes are still held up: keeping or dropping the lines is settled by
            // the analysis and does not depend on the sizes being ready.
            EXPECT_EQ(ahead.Lines().empty(), !linesKept);

            // Function symbols' ranges, from readelf.
            std::set<std::pair<uint64_t, uint64_t>> symbols;
            {
                const platform::ProcessResult res = outside::Run({"readelf", "-sW", elf});
                ASSERT_TRUE(res.Succeeded());
                std::istringstream in(res.out);
                std::string line;
                while (std::getline(in, line)) {
                    std::istringstream f(line);
                    std::string num, value, size, type;
                    // Here both symbol tables are read, and the set folds the entries they share.
                    // The size is parsed with base 0 because readelf may print a large one in hex
                    // with a 0x prefix and smaller ones in decimal.
                    if (!(f >> num >> value >> size >> type) || type != "FUNC") continue;
                    symbols.emplace(std::stoull(value, nullptr, 16), std::stoull(size, nullptr, 0));
                }
            }
            size_t asked = 0, nonZero = 0, ofSymbols = 0;
            for (const auto& [id, n] : o.r->LabelNodes()) {
                if ((n.kind != 16 && n.kind != 17) || n.size == 0) continue;
                ++asked;
                const int32_t size = ahead.GetFuncStackSize(id);
                EXPECT_EQ(size, oneByOne.GetFuncStackSize(id)) << std::hex << n.address;
                if (size != 0) ++nonZero;
                // Counts the functions whose node has just the range of an ELF symbol. Those are
                // the ones expected to have been prepared; the rest are worked out when asked for,
                // so the two counts must agree below.
                if (symbols.count({n.address, n.size})) ++ofSymbols;
            }
            // One worker for the whole analysis and one wait for it: after the first request had
            // waited, the others found their sizes there.
            EXPECT_EQ(started.load(), 1);
            EXPECT_EQ(waited.load(), 1);
            ASSERT_GT(asked, 3u);
            EXPECT_GT(nonZero, 0u);
            EXPECT_GT(ofSymbols, asked / 2);
            // Every function with its symbol's range was worked out ahead.
            EXPECT_EQ(ahead.StackSizesTakenAhead(), ofSymbols);
            EXPECT_EQ(oneByOne.StackSizesTakenAhead(), 0u);
            EXPECT_EQ(ahead.StoredSizes(), oneByOne.StoredSizes());
            EXPECT_EQ(ahead.Lines().empty(), !linesKept) << "sized without listing again";
        }
    }
}

// A new object while the sizes are worked out waits for them: the lines
// they read are the old object's.
TEST(X86StackAhead, ANewObjectWaitsForTheSizesOfTheOld) {
    // Starts the sizes of one file, holds them, and gives the analyser a second file. The second
    // call has to wait, or the worker would read lines that are being replaced.
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    const std::string first = X64Fixture("x86_64/cpp-O0.elf"), second = X64Fixture("x86_64/c-O2.elf");
    Opened o(first, false);
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<int> started{0};
    Mpu_X86_64::SetStackAheadHook([released, &started](Mpu_X86_64::StackAheadPoint point) {
        if (point != Mpu_X86_64::StackAheadPoint::kStart) return;
        ++started;
        released.wait();
    });
    // Released from another thread because this one is about to block in the second
    // MakeDisAssembleData. Releasing after that call would leave both sides waiting for each
    // other.
    auto letGo = std::async(std::launch::async, [&go] { go.set_value(); });
    struct Unhook {
        ~Unhook() { Mpu_X86_64::SetStackAheadHook({}); }
    } unhook;
    PeekMpu mpu(o.r.get());
    ASSERT_TRUE(mpu.MakeDisAssembleData(ZpUtf8ToUtf16(first)));
    mpu.Analysis();
    ASSERT_TRUE(mpu.MakeDisAssembleData(ZpUtf8ToUtf16(second)));
    letGo.get();
    // The analysis was run for the first file only, so a single worker is expected.
    EXPECT_EQ(started.load(), 1);
    // Nothing of the first object's sizes is taken for the second's lines.
    EXPECT_GT(mpu.Lines().size(), 0u);
    // The nodes are the first file's and the lines the second's. The sizes that come out are of no
    // interest; what counts is that the requests end and that none is answered from the first
    // file's work.
    for (const auto& [id, n] : o.r->LabelNodes())
        if (n.kind == 16 || n.kind == 17) mpu.GetFuncStackSize(id);
    EXPECT_EQ(mpu.StackSizesTakenAhead(), 0u);
}

// A fixture's reader with its own string maps, read up to its analysis, and
// the call records its analysis left.
struct PreparedX64 {
    // As in Opened, the string maps come before the reader that is given their addresses, so they
    // are still there when it is destroyed.
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    CZpElfDwarf r;
    // The comma expression registers the standard readers before the reader is constructed. It has
    // to be here, as the member is built before the constructor's body runs.
    explicit PreparedX64(const std::string& elf) : r((ZpRegisterStandardReaders(), elf)) {
        r.SetStrIdMaps(&types, &names, &attrs, &paths);
        r.PreAnalysis();
    }
    // Returns copies in their stored order, so two analyses can be compared even after one has
    // freed its array. A reader without an analyser gives an empty list.
    std::vector<Zp_CallInf> Records() {
        ZpArray<Zp_CallInf>* ci = nullptr;
        if (r.m_mpu) r.m_mpu->GetCallInf(ci, true);
        std::vector<Zp_CallInf> out;
        if (ci)
            for (const Zp_CallInf& c : *ci) out.push_back(c);
        return out;
    }
};

// The call records of a whole analysis (the debugging information's
// functions, their inlined rows) made while a second thread looks the
// relations' nodes up are the records made looking each up in turn; the
// look-ups are held until the records first wait for one.
TEST(X86LookupsAhead, RecordsMadeBesideTheLookUpsAreTheRecordsMadeInTurn) {
    // Analyses each fixture twice, with the look-ups made in turn and with a second thread making
    // them, and holds that thread back so that the records are certain to have to wait.
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    Mpu_Generic::SetDumperSetting("objdump", outside::Path("objdump"));
    struct Restore {
        ~Restore() {
            Mpu_Generic::SetLookupsAheadRelations(16 * 1024);
            Mpu_Generic::SetLookupsAheadHook({});
            Mpu_Generic::SetDumperSetting("objdump", "");
        }
    } restore;
    struct Analysed : PreparedX64 {
        // The analysis runs in the constructor, so the threshold and the hook have to be set
        // before an object of this type is made.
        explicit Analysed(const std::string& elf) : PreparedX64(elf) { r.StartAnalysis(false); }
    };
    size_t inlined = 0;
    for (const char* fixture : {"x86_64/c-O0.elf", "x86_64/c-O2.elf", "x86_64/cpp-O2.elf", "x86_64/pie-cpp-O2.elf",
                                "x86_64/hotcold-O2.elf", "x86_64/plt-calls.so"}) {
        SCOPED_TRACE(fixture);
        const std::string elf = X64Fixture(fixture);
        // The setting is the number of relations from which a second thread is used. SIZE_MAX is
        // out of reach and keeps the work on one thread; 0 makes the smallest fixture use two.
        Mpu_Generic::SetLookupsAheadRelations(SIZE_MAX);
        Analysed inTurn(elf);
        const std::vector<Zp_CallInf> expected = inTurn.Records();
        ASSERT_GT(expected.size(), 10u);

        Mpu_Generic::SetLookupsAheadRelations(0);
        std::promise<void> go;
        std::shared_future<void> released = go.get_future().share();
        std::once_flag once;
        std::atomic<int> started{0}, waited{0};
        Mpu_Generic::SetLookupsAheadHook([&, released](Mpu_Generic::LookupsPoint point) {
            if (point == Mpu_Generic::LookupsPoint::kStart) {
                ++started;
                released.wait();
            } else {
                // The records may wait more than once, so the release is guarded by the once flag
                // and the check below asks for at least one wait, not exactly one.
                ++waited;
                std::call_once(once, [&] { go.set_value(); });
            }
        });
        Analysed beside(elf);
        Mpu_Generic::SetLookupsAheadHook({});
        const std::vector<Zp_CallInf> got = beside.Records();
        EXPECT_EQ(started.load(), 1);
        EXPECT_GE(waited.load(), 1);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Zp_CallInf& a = got[i];
            const Zp_CallInf& b = expected[i];
            EXPECT_TRUE(a.kind == b.kind && a.from.address == b.from.address && a.fromNode == b.fromNode &&
                        a.to.address == b.to.address && a.toNode == b.toNode && a.stackDepth == b.stackDepth)
                << "record " << i;
            // Summed over the fixtures and checked after the loop: the comparison covers inlined
            // calls only if some fixture has them.
            if (b.kind == ZCK_CALI || b.kind == ZCK_CAII) ++inlined;
        }
    }
    EXPECT_GT(inlined, 0u) << "the fixtures have inlined calls";
}

// The inlined rows made while the listing is still being made (the
// listing held until they are) give the records and the function records'
// states of an analysis that made every row itself, and they leave the
// reader unmarked until the records take them.
TEST(X86InlinedAhead, RowsMadeWhileTheListingIsMadeAreTheRowsMadeAfterIt) {
    // Runs each analysis with and without rows made ahead and compares the records and the states
    // left in the reader. The listing is held back until the rows are done, so that they really
    // are made during it.
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    Mpu_Generic::SetDumperSetting("objdump", outside::Path("objdump"));
    struct Restore {
        ~Restore() {
            Mpu_Generic::SetInlinedRowsAhead(true);
            Mpu_Generic::SetInlinedAheadHook({});
            Mpu_Generic::SetDumperSetting("objdump", "");
        }
    } restore;
    using States = std::map<uint64_t, int>;
    struct Analysed : PreparedX64 {
        using PreparedX64::PreparedX64;
        // A snapshot of the function records' states, with -1 for an empty entry. The reader's
        // inline flag is stored under id 0, so one comparison of maps covers both.
        States Marks() const {
            States out;
            for (const auto& [id, f] : r.m_fncInfMap) out[id] = f ? f->state : -1;
            out[0] = r.HasInlineInfo();
            return out;
        }
        std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint64_t>> Rows() {
            std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint64_t>> out;
            for (const Zp_CallInf& c : Records()) out.emplace_back(c.kind, c.from.address, c.fromNode, c.to.address, c.toNode);
            return out;
        }
        // The cast is to a reference, so a reader whose analyser is of another family makes the
        // test fail with an exception.
        size_t MadeAhead() const { return dynamic_cast<const Mpu_Generic&>(*r.m_mpu).InlinedRowsMadeAhead(); }
    };
    size_t inlined = 0;
    for (const char* fixture : {"x86_64/c-O2.elf", "x86_64/cpp-O2.elf", "x86_64/pie-cpp-O2.elf", "x86_64/hotcold-O2.elf"}) {
        SCOPED_TRACE(fixture);
        const std::string elf = X64Fixture(fixture);
        Mpu_Generic::SetInlinedRowsAhead(false);
        Analysed inTurn(elf);
        inTurn.r.StartAnalysis(false);
        EXPECT_EQ(inTurn.MadeAhead(), 0u);
        const auto expected = inTurn.Rows();

        Mpu_Generic::SetInlinedRowsAhead(true);
        // Built before the hook is set, since the hook reads its marks; the analysis itself is
        // started separately, once the hook is there.
        Analysed ahead(elf);
        std::promise<void> go;
        std::shared_future<void> released = go.get_future().share();
        std::once_flag once;
        States before, atDone;
        Mpu_Generic::SetInlinedAheadHook([&, released](Mpu_Generic::InlinedAheadPoint point) {
            if (point == Mpu_Generic::InlinedAheadPoint::kListing) {
                // A limited wait: if the rows are never made, the listing goes on after 20 seconds
                // and the checks below report it, where an endless wait would hang the test.
                released.wait_for(std::chrono::seconds(20));
            } else if (point == Mpu_Generic::InlinedAheadPoint::kStart) {
                before = ahead.Marks();
            } else {
                atDone = ahead.Marks();
                std::call_once(once, [&] { go.set_value(); });
            }
        });
        ahead.r.StartAnalysis(false);
        Mpu_Generic::SetInlinedAheadHook({});
        // Sets the promise if the hook never got that far; the once flag makes it harmless when it
        // did.
        std::call_once(once, [&] { go.set_value(); });
        EXPECT_GT(ahead.MadeAhead(), 0u);
        EXPECT_FALSE(before.empty());
        // The rows are prepared aside. If the states changed this early, the analysis would take
        // functions for done whose rows it has not stored yet.
        EXPECT_EQ(atDone, before) << "marked before the records took the rows";
        EXPECT_EQ(ahead.Rows(), expected);
        EXPECT_EQ(ahead.Marks(), inTurn.Marks());
        for (const auto& rec : expected)
            if (std::get<0>(rec) == ZCK_CALI || std::get<0>(rec) == ZCK_CAII) ++inlined;
    }
    EXPECT_GT(inlined, 0u) << "the fixtures have inlined calls";
}

// A listing of many relations (a fixture's listed thirty times): the
// look-ups run at most a ring of 512 ahead of the records, waiting for them
// to take the ones before (the records are held until the ring is full),
// and the records are those made in turn.
TEST(X86LookupsAhead, LookUpsGoRoundTheRingBehindTheRecords) {
    // Checks the look-ups' limited buffer: with far more relations than places, the thread that
    // fills it has to stop and wait for the records to catch up, again and again, without losing
    // or reordering any.
    const std::string fake = QUARRIN_FAKE_DUMPER;
    if (!fs::exists(fake)) GTEST_SKIP() << "fake dumper not built";
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    struct Restore {
        ~Restore() {
            Mpu_Generic::SetLookupsAheadRelations(16 * 1024);
            Mpu_Generic::SetLookupsAheadHook({});
            Mpu_Generic::SetDumperSetting("objdump", "");
            ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        }
    } restore;
    const std::string elf = X64Fixture("x86_64/cpp-O0.elf");
    const platform::ProcessResult listing = outside::Run({"objdump", "--demangle", "-d", elf});
    ASSERT_TRUE(listing.Succeeded());
    TempDir tmp;
    const fs::path folder = fs::path(tmp.path) / "case";
    fs::create_directories(folder);
    std::string repeated;
    for (int k = 0; k < 30; ++k) repeated += listing.out;
    WriteAll((folder / "stdout.txt").string(), repeated);
    ::setenv("QUARRIN_FAKE_DUMPER_CASE", folder.c_str(), 1);

    Opened o(elf, false);
    Mpu_Generic::SetDumperSetting("objdump", fake);
    // Makes the records with a given threshold and ring size, using a new analyser on the same
    // reader each time. More than 4 * 512 = 2048 relations are demanded, so the ring is gone round
    // several times.
    auto records = [&](size_t from, size_t ring) {
        Mpu_Generic::SetLookupsAheadRelations(from, ring);
        PeekMpu mpu(o.r.get());
        EXPECT_TRUE(mpu.MakeDisAssembleData(ZpUtf8ToUtf16(elf)));
        EXPECT_GT(mpu.Relations().size(), 4 * 512u);
        mpu.Analysis();
        ZpArray<Zp_CallInf>* ci = nullptr;
        mpu.GetCallInf(ci, true);
        std::vector<Zp_CallInf> out;
        if (ci)
            for (const Zp_CallInf& c : *ci) out.push_back(c);
        return out;
    };
    const std::vector<Zp_CallInf> expected = records(SIZE_MAX, 512);
    std::promise<void> full;
    std::shared_future<void> filled = full.get_future().share();
    std::once_flag once;
    std::atomic<bool> heldUntilFull{false};
    Mpu_Generic::SetLookupsAheadHook([&, filled](Mpu_Generic::LookupsPoint point) {
        if (point == Mpu_Generic::LookupsPoint::kRingFull) {
            // The ring fills many times in a run, but the promise can be set once.
            std::call_once(once, [&] { full.set_value(); });
        } else if (point == Mpu_Generic::LookupsPoint::kWait && !heldUntilFull) {
            // The first wait of the records: until the look-ups fill the ring.
            heldUntilFull = filled.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            // The flag is set even when the wait ran out, so the failure is reported once and the
            // later waits do not each take another 30 seconds.
            if (!heldUntilFull) heldUntilFull = true, ADD_FAILURE() << "the ring never filled";
        }
    });
    const std::vector<Zp_CallInf> got = records(0, 512);
    Mpu_Generic::SetLookupsAheadHook({});
    ASSERT_GT(expected.size(), 1000u);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(got[i].kind == expected[i].kind && got[i].from.address == expected[i].from.address &&
                    got[i].fromNode == expected[i].fromNode && got[i].to.address == expected[i].to.address &&
                    got[i].toNode == expected[i].toNode)
            << "record " << i;
}


// Two fixtures opened as a comparison, the second one's partner the first;
// `load` as for a database load (no listing begun early).
void OpenComparison(CZpProgram& first, CZpProgram& second, const std::string& one, const std::string& two,
                    bool load) {
    // The first program has to be open before the second, which is given a pointer to it as its
    // partner. The load flag goes to the second alone, as it is the one whose listing may begin
    // early.
    first.Open(X64Fixture(one));
    CZpParam param;
    param.partner = &first;
    second.Open(X64Fixture(two), &param, load);
}

// In a comparison, build 2's listing begins while build 1 is analysed (once
// build 1 waits for its own listing), before build 2's analysis, which takes
// it without running the dumper again; its lines and records are those of a
// build 2 listed from its analysis on (opened as for a database load).
TEST(X86ListingAtOpen, Build2IsListedWhileBuild1IsAnalysed) {
    // Counts listings through a hook that runs on each listing's thread, and compares a comparison
    // opened normally with one opened as for a load, in which nothing starts early.
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    ZpRegisterStandardReaders();
    Mpu_Generic::SetDumperSetting("objdump", outside::Path("objdump"));
    std::atomic<int> listings{0};
    struct Restore {
        ~Restore() {
            Mpu_Generic::SetInlinedAheadHook({});
            Mpu_Generic::SetDumperSetting("objdump", "");
            ResetZpProgramGlobalsForTest();
        }
    } restore;
    // Each listing's nice value, taken on its thread.
    std::mutex niceLock;
    std::vector<int> nices;
    Mpu_Generic::SetInlinedAheadHook([&](Mpu_Generic::InlinedAheadPoint point) {
        if (point != Mpu_Generic::InlinedAheadPoint::kListing) return;
        {
            std::lock_guard<std::mutex> hold(niceLock);
            // On Linux the nice value belongs to the thread, so it is asked for with the thread's
            // own id from inside the hook. The lock is needed because two listings may report at
            // the same time.
            nices.push_back(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
        }
        ++listings;
    });
    const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    using Lines = std::vector<std::tuple<uint64_t, std::string, std::string>>;
    using Records = std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint64_t>>;
    struct Result {
        int beforeBuild2 = 0, after = 0;
        std::vector<int> nices;
        Lines lines;
        Records records;
    };
    auto compare = [&](bool openedForLoad) {
        // Both comparisons run in one process; without the reset the second would start with what
        // the first left in the program's globals.
        ResetZpProgramGlobalsForTest();
        listings = 0;
        nices.clear();
        Result out;
        CZpProgram first, second;
        OpenComparison(first, second, "x86_64/c-O2.elf", "x86_64/cpp-O2.elf", openedForLoad);
        first.StartAnalysis(false);
        // The hook runs once the listing's thread starts.
        for (int i = 0; !openedForLoad && i < 500 && listings < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Read between the two analyses. In the normal opening the loop above has waited up to 500
        // * 10 ms = 5 seconds for the second listing to report; for a load there is nothing to
        // wait for.
        out.beforeBuild2 = listings;
        second.StartAnalysis(false);
        out.after = listings;
        for (const ZpSymNode& f : *second.GetNFunctions()) {
            // A function that cannot be disassembled is entered as a line with its error code, so
            // the two comparisons also have to agree on which functions fail and how.
            try {
                for (const Zp_Dasm& line : second.DisAssembleForFunc(f.m_Id, false))
                    out.lines.emplace_back(line.addr.address, line.codeText, line.asmText);
            } catch (const ZEPSymLibException& e) {
                out.lines.emplace_back(f.address, "error", std::to_string(ZpErrorCode(e)));
            }
        }
        for (const Zp_CallInf& c : *second.GetNCallInf())
            out.records.emplace_back(c.kind, c.from.address, c.fromNode, c.to.address, c.toNode);
        std::lock_guard<std::mutex> hold(niceLock);
        out.nices = nices;
        return out;
    };
    const Result atAnalysis = compare(true);
    // Opened for a load, build 1's listing is the only one before build 2's analysis, which then
    // adds its own. The early case below has both by then and must stay at two.
    EXPECT_EQ(atAnalysis.beforeBuild2, 1);
    EXPECT_EQ(atAnalysis.after, 2);
    const Result early = compare(false);
    EXPECT_EQ(early.beforeBuild2, 2) << "build 2 not listed while build 1 is analysed";
    EXPECT_EQ(early.after, 2) << "build 2 listed again by its analysis";
    // Only the listing begun early yields to the analysis going on; the
    // thread that began it keeps its own priority.
    EXPECT_EQ(atAnalysis.nices, (std::vector<int>{ownNice, ownNice}));
    // The two listings' threads may reach the hook in either order.
    ASSERT_EQ(early.nices.size(), 2u);
    EXPECT_EQ(std::min(early.nices[0], early.nices[1]), ownNice);
    EXPECT_GT(std::max(early.nices[0], early.nices[1]), ownNice) << "build 2's early listing at the analysis's priority";
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), ownNice);
    EXPECT_GT(atAnalysis.lines.size(), 100u);
    EXPECT_GT(atAnalysis.records.size(), 10u);
    EXPECT_EQ(early.lines, atAnalysis.lines);
    EXPECT_EQ(early.records, atAnalysis.records);
}

// While build 2's analysis has nothing to do but wait for its listing, it
// reads the parameter types of the functions both builds name once (the
// merged graph and the code verdicts compare them after the open); the
// comparison's answers are those of one that read them afterwards.
TEST(X86ListingAtOpen, Build2ReadsPairParametersWhileItsListingIsMade) {
    // Runs the same comparison with the setting off and on. The answers must not change; the
    // counter shows that the reading took place during the wait.
    if (!HaveObjdump()) GTEST_SKIP() << "binutils missing";
    ZpRegisterStandardReaders();
    Mpu_Generic::SetDumperSetting("objdump", outside::Path("objdump"));
    struct Restore {
        ~Restore() {
            Mpu_Generic::SetInlinedAheadHook({});
            Mpu_Generic::SetDumperSetting("objdump", "");
            CZpProgram::SetParametersReadWhileListing(true);
            ResetZpProgramGlobalsForTest();
        }
    } restore;
    struct Result {
        size_t read = 0;
        bool held = false;
        std::vector<std::pair<std::string, bool>> answers;
    };
    auto compare = [&](bool whileListing) {
        ResetZpProgramGlobalsForTest();
        CZpProgram::SetParametersReadWhileListing(whileListing);
        // Build 2's listing is held until the wait's work is done (build 1
        // waits too, with nothing queued for its wait).
        std::atomic<bool> build2{false}, held{false};
        std::promise<void> waited;
        std::shared_future<void> released = waited.get_future().share();
        std::once_flag once;
        Mpu_Generic::SetInlinedAheadHook([&, released](Mpu_Generic::InlinedAheadPoint point) {
            // Build 1 passes through the same hook; until its analysis is over the points are
            // ignored, so it neither releases nor holds anything.
            if (!build2) return;
            if (point == Mpu_Generic::InlinedAheadPoint::kWaited) std::call_once(once, [&] { waited.set_value(); });
            if (point != Mpu_Generic::InlinedAheadPoint::kListing || !whileListing) return;
            // Remembers whether the wait's work ended within 60 seconds. False means the listing
            // gave up waiting, which the test reports separately from a wrong answer.
            held = released.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        });
        Result out;
        CZpProgram first, second;
        // Opened as for a load so that build 2's listing does not begin during build 1's analysis,
        // where the hook would let it pass and the analysis would have nothing to wait for.
        OpenComparison(first, second, "x86_64/c-O2.elf", "x86_64/c-O0.elf", true);
        first.StartAnalysis(false);
        build2 = true;
        second.StartAnalysis(false);
        Mpu_Generic::SetInlinedAheadHook({});
        out.read = second.ParametersReadWhileListing();
        out.held = held;
        // Functions are grouped by name id, which can be looked up across the two programs since
        // they share their string ids. A name that occurs twice in either build has no clear
        // partner and is left out below.
        std::map<uint64_t, std::vector<uint64_t>> ids1, ids2;
        for (const ZpSymNode& f : *first.GetNFunctions()) ids1[f.nameId].push_back(f.m_Id);
        for (const ZpSymNode& f : *second.GetNFunctions()) ids2[f.nameId].push_back(f.m_Id);
        for (const auto& [name, left] : ids1) {
            auto right = ids2.find(name);
            if (left.size() != 1 || right == ids2.end() || right->second.size() != 1) continue;
            uint64_t l = left[0], r = right->second[0];
            out.answers.emplace_back(CZpProgram::IdToStr(name), second.CompareZpSymNode(l, r));
        }
        return out;
    };
    const Result after = compare(false);
    const Result during = compare(true);
    EXPECT_EQ(after.read, 0u);
    EXPECT_TRUE(during.held) << "the wait's work never ran";
    EXPECT_GT(during.read, 10u) << "no parameters read while the listing was made";
    ASSERT_GT(after.answers.size(), 10u);
    EXPECT_EQ(during.answers, after.answers);
    size_t differ = 0;
    for (const auto& [name, same] : after.answers) differ += !same;
    // If every pair differed, both runs could agree without the parameter types having had any
    // say, so at least one pair has to compare equal.
    EXPECT_LT(differ, after.answers.size()) << "every pair differs: nothing shows the parameters compared";
}

}  // namespace
