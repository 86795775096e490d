// Object files with hostile header fields, patched from the committed
// fixtures: each run of the built program, in a child limited to 1 GiB of
// address space, ends with its listing or with the reader's error, never by
// the limit. A copy that costs in proportion to a header field instead of the
// file fails here (an alarm turns a run of minutes into a failure).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/child.h"
#include "platform/codepage.h"
#include "platform/temp.h"
#include "probe_test_util.h"
#include "elf_patch.h"
#include "tests/support/hostile_copies.h"
#include "zp_error.h"

namespace {

constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
constexpr unsigned kAlarmSeconds = 60;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LimitedRun {
    platform::ChildEnd end;
    std::string out;
};

// symprobe -pf -pC -pv -ps on the file, in a child under the limits.
LimitedRun RunLimited(const std::string& file, const std::string& outFile) {
    const std::vector<std::string> args = {SYMPROBE_EXE, "-maskTime", "-pf", "-pC", "-pv", "-ps", file};
    char unused = 0;
    LimitedRun run;
    run.end = platform::RunForked(unused, [&](char&) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves far more address space than the limit; its
        // own resident-size bound stands in for it.
        setenv("ASAN_OPTIONS",
               "detect_leaks=1:max_allocation_size_mb=1024:hard_rss_limit_mb=1024:allocator_may_return_null=0", 1);
#else
        const rlimit limit{kAddressSpace, kAddressSpace};
        setrlimit(RLIMIT_AS, &limit);
#endif
        alarm(kAlarmSeconds);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (out < 0 || null < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    });
    run.out = ReadBytes(outFile);
    return run;
}

std::string HostileErrorLine(int code) {
    return "ZpError " + std::to_string(code) + ": " + platform::Utf16ToUtf8(ZpSymErrorText(code)) + " \n";
}

// What a copy must end with: the reader's error (its code), the unpatched
// file's very listing (the field is ignored), or a listing of its own.
constexpr int kSame = 0, kOwn = 1;

struct Case {
    const char* fixture;
    const char* what;
    std::function<void(ElfPatch&)> patch;
    int end;
};

TEST(HostileFiles, EndWithTheirListingOrTheReadersErrorWithinTheLimit) {
    using P = ElfPatch;
    auto section = [](const char* name, P::Sec field, uint64_t value) {
        return [=](P& e) { e.SetSection(name, field, value); };
    };
    auto header = [](P::Hdr field, uint64_t value) { return [=](P& e) { e.SetHeader(field, value); }; };
    auto load = [](P::Seg field, uint64_t value) { return [=](P& e) { e.SetLoad(1, field, value); }; };
    const char* arm = "arm/thumb-cpp-O0.elf";
    const std::vector<Case> cases = {
        // Sizes and alignments of regions without file bytes, and of code.
        {arm, ".noinit size 2 GiB", section(".noinit", P::kSize, 0x80000000), -2104},
        {arm, ".noinit alignment 0x79000001", section(".noinit", P::kAlign, 0x79000001), kSame},
        {arm, ".noinit alignment 2 GiB", section(".noinit", P::kAlign, 0x80000000), -2104},
        {arm, ".bss size 4 GiB - 1", section(".bss", P::kSize, 0xFFFFFFFF), -2104},
        {arm, ".bss alignment 0xFFFFFFFF", section(".bss", P::kAlign, 0xFFFFFFFF), kSame},
        {arm, ".noinit of 64 KiB past the segments", section(".noinit", P::kSize, 0x10000), kSame},
        {arm, ".noinit address near 4 GiB", section(".noinit", P::kAddr, 0xFFFFFFF0), kSame},
        {arm, ".text size 2 GiB", section(".text", P::kSize, 0x7FFFFFFF), -2104},
        {arm, ".rodata alignment 0x79000001", section(".rodata", P::kAlign, 0x79000001), kSame},
        // Offsets.
        {arm, ".text offset past the file", section(".text", P::kOffset, 0x7FFFFF00), -2104},
        {arm, ".rodata ends past the file", section(".rodata", P::kSize, 0x4000), -2104},
        {arm, ".debug_info offset past the file", section(".debug_info", P::kOffset, 0xFFFFFF00), kOwn},
        {arm, ".symtab offset past the file", section(".symtab", P::kOffset, 0xFFFFFF00), -2121},
        {arm, ".bss offset past the file", section(".bss", P::kOffset, 0xFFFFFF00), kSame},
        // Entry sizes.
        {arm, ".symtab entry size 0", section(".symtab", P::kEntSize, 0), -2106},
        {arm, ".symtab entry size 0xFFFFFFFF", section(".symtab", P::kEntSize, 0xFFFFFFFF), -2106},
        {arm, ".symtab size 4 GiB - 1", section(".symtab", P::kSize, 0xFFFFFFFF), -2121},
        {arm, ".text entry size 0xFFFFFFFF", section(".text", P::kEntSize, 0xFFFFFFFF), kSame},
        // Program headers.
        {arm, "65535 program headers", header(P::kPhNum, 0xFFFF), kSame},
        {arm, "program header size 0", header(P::kPhEntSize, 0), kSame},
        {arm, "program headers past the file", header(P::kPhOff, 0xFFFFFF00), kSame},
        {arm, "data segment of 2 GiB", load(P::kPMemSize, 0x80000000), kSame},
        {arm, "data segment file size 2 GiB", load(P::kPFileSize, 0x80000000), kSame},
        // String tables.
        {arm, "section names past the file", section(".shstrtab", P::kOffset, 0xFFFFFF00), -2106},
        {arm, "section names of 4 GiB - 1", section(".shstrtab", P::kSize, 0xFFFFFFFF), kSame},
        {arm, "section-name table index 0xFFF0", header(P::kShStrNdx, 0xFFF0), -2106},
        {arm, ".text name past its table", section(".text", P::kName, 0xFFFFFFF0), -2108},
        {arm, ".strtab offset past the file", section(".strtab", P::kOffset, 0xFFFFFF00), -2121},
        {arm, ".strtab size 4 GiB - 1", section(".strtab", P::kSize, 0xFFFFFFFF), -2121},
        {arm, "symbol names past .strtab", [](P& e) { e.SetSymbolNames(0xFFFFFFF0); }, kOwn},
        {arm, ".debug_str size 4 GiB - 1", section(".debug_str", P::kSize, 0xFFFFFFFF), kSame},
        // The other analysers and their memory images.
        {"a64/c-O0.elf", ".bss size 2 GiB", section(".bss", P::kSize, 0x80000000), -2104},
        {"a64/c-O0.elf", ".bss alignment 0x79000001", section(".bss", P::kAlign, 0x79000001), kSame},
        {"sh/c-O0.elf", ".bss size 2 GiB", section(".bss", P::kSize, 0x80000000), -2104},
        {"sh/c-O0.elf", ".bss alignment 0x79000001", section(".bss", P::kAlign, 0x79000001), kSame},
        {"x86_64/c-O0.elf", ".bss size 2 GiB", section(".bss", P::kSize, 0x80000000), -2104},
        {"x86_64/c-O0.elf", ".bss alignment 0x79000001", section(".bss", P::kAlign, 0x79000001), kSame},
    };

    platform::TempFolder dir;
    std::map<std::string, std::string> originals;
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = std::string(c.fixture) + ": " + c.what;
        if (!originals.count(c.fixture)) {
            const LimitedRun original =
                RunLimited(Fixture(c.fixture), (dir.path() / "original.txt").string());
            ASSERT_TRUE(original.end.exited && original.end.exitCode == 0) << c.fixture << "\n"
                                                                           << original.out;
            originals[c.fixture] = original.out;
        }
        const std::string& original = originals[c.fixture];
        ASSERT_EQ(original.rfind("Symbol Open [0.000000s]\nGetNFunctions()", 0), 0u) << c.fixture;

        ElfPatch e(ReadBytes(Fixture(c.fixture)));
        c.patch(e);
        const std::string path = (dir.path() / ("copy" + std::to_string(n++) + ".elf")).string();
        std::ofstream(path, std::ios::binary) << e.bytes();
        hostile::KeepCopy(e.bytes(), c.fixture, c.what);
        const LimitedRun r = RunLimited(path, (dir.path() / "out.txt").string());

        ASSERT_TRUE(r.end.exited) << label << ": ended by signal " << r.end.signal << " ("
                                  << strsignal(r.end.signal) << ")";
        if (c.end < 0) {
            EXPECT_EQ(r.end.exitCode, 255) << label;
            // Nothing before the error: no open line, no listing.
            EXPECT_EQ(r.out, HostileErrorLine(c.end)) << label;
        } else if (c.end == kSame) {
            EXPECT_EQ(r.end.exitCode, 0) << label;
            EXPECT_EQ(r.out, original) << label;
        } else {
            EXPECT_EQ(r.end.exitCode, 0) << label;
            EXPECT_EQ(r.out.rfind("Symbol Open [0.000000s]\nGetNFunctions()", 0), 0u) << label << "\n"
                                                                                      << r.out;
            EXPECT_EQ(r.out.find("ZpError"), std::string::npos) << label << "\n" << r.out;
        }
    }
}

}  // namespace

namespace {

// A line-program header whose opcode base is one lower than the producer's:
// the names shift by a byte and every function made from a declaration asks
// where its code starts. The program tells the log once, and the listing is
// still made.
TEST(HostileFiles, ADamagedLineHeaderIsLoggedOnce) {
    platform::TempFolder dir;
    auto run = [&](const std::string& elf) {
        LoggedRun r = RunProbeLogged({elf}, dir.path() / ("run-" + std::filesystem::path(elf).stem().string()));
        return std::make_pair(r.result, r.log);
    };
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::string told = "looks damaged";
    for (const char* fixture : {"x86_64/cpp-O0.elf", "arm/thumb-cpp-O0.elf"}) {
        SCOPED_TRACE(fixture);
        const auto [good, goodLog] = run(Fixture(fixture));
        ASSERT_TRUE(good.exited && good.exitCode == 0);
        EXPECT_EQ(count(goodLog, told), 0) << goodLog;

        ElfPatch e(ReadBytes(Fixture(fixture)));
        std::string bytes = e.bytes();
        // unit length 4, version 2, header length 4, then the minimum
        // instruction length, maximum operations (version 4), default
        // is_stmt, line base, line range and the opcode base of the first table.
        const size_t line = static_cast<size_t>(e.Section(".debug_line", ElfPatch::kOffset));
        const size_t base = line + (static_cast<unsigned char>(bytes[line + 4]) >= 4 ? 15 : 14);
        ASSERT_EQ(static_cast<unsigned char>(bytes[base]), 13u);
        bytes[base] = 12;
        const std::string path = (dir.path() / (std::filesystem::path(fixture).stem().string() + "-line.elf")).string();
        std::ofstream(path, std::ios::binary) << bytes;
        hostile::KeepCopy(bytes, fixture, "line program's opcode base 12");
        const auto [bad, badLog] = run(path);
        ASSERT_TRUE(bad.exited && bad.exitCode == 0);
        EXPECT_EQ(bad.out.rfind("Symbol Open [", 0), 0u) << bad.out;
        EXPECT_EQ(count(badLog, told), 1) << badLog;
        EXPECT_NE(badLog.find("opcode base 12"), std::string::npos) << badLog;
    }
}

}  // namespace
