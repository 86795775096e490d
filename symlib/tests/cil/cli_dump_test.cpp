// The metadata listing on standard output: which trace bits print what, the
// heaps against monodis's listings, blob entry lines and row counts.
#include "cil/cli_dump.h"
#include "cil/cli_image.h"
#include "support/cli_meta_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace CSharp;

std::string Listing(uint32_t trace, const char* fixture = "App.exe") {
    G_trace = trace;
    testing::internal::CaptureStdout();
    auto cli = cli_test::LoadCsFixture(fixture);
    G_trace = 0;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(cli && cli->Ok());
    return out;
}

std::vector<std::string> DumpLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// offset -> text of a monodis heap listing ("%02x: \"text\"").
std::map<unsigned, std::string> Monodis(const std::string& file) {
    std::map<unsigned, std::string> out;
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/csmono/" + file);
    for (std::string l; std::getline(in, l);) {
        const size_t colon = l.find(": \"");
        if (colon == std::string::npos || l.back() != '"') continue;
        out[std::stoul(l.substr(0, colon), nullptr, 16)] = l.substr(colon + 3, l.size() - colon - 4);
    }
    return out;
}

}  // namespace

TEST(CliDump, TraceBitsChooseTheParts) {
    struct Case {
        uint32_t trace;
        bool headers, heaps, tables;
    } cases[] = {{0, false, false, false},      {0x8000, true, false, false}, {0x1000, false, true, false},
                 {0x2000, false, false, true},  {0x4000, false, false, true}, {0x10000, false, false, false}};
    for (const Case& c : cases) {
        const std::string out = Listing(c.trace);
        EXPECT_EQ(out.find("// CLR_Header") != std::string::npos, c.headers) << std::hex << c.trace;
        EXPECT_EQ(out.find("String Heap") != std::string::npos, c.heaps) << std::hex << c.trace;
        EXPECT_EQ(out.find("// Metadata_table") != std::string::npos, c.tables) << std::hex << c.trace;
        for (const std::string& l : DumpLines(out)) EXPECT_EQ(l.rfind("//", 0), 0u) << l;
    }
}

TEST(CliDump, HeadersOfTheImage) {
    const std::vector<std::string> lines = DumpLines(Listing(0x8000));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("// CLR_Header Size 00000048, MajorRuntimeVersion 0002, MinorRuntimeVersion 0005", 0), 0u);
    EXPECT_EQ(lines[3].rfind("//            ManagedNativeHeader 00000000 00000000 ", 0), 0u);
    EXPECT_EQ(lines[4], "// Metadata_Root Signature 424a5342, MajorVersion 1, MinorVersion 1, VersionStringLength c, "
                        "v4.0.30319");
    EXPECT_EQ(lines[5].rfind("// Storage_Header Flags 0000, NumberOfStreams ", 0), 0u);
    const int streams = std::stoi(lines[5].substr(lines[5].rfind(' ') + 1));
    ASSERT_EQ(lines.size(), 6u + streams);
    for (int i = 0; i < streams; ++i) EXPECT_EQ(lines[6 + i].rfind("// Stream_header Offset ", 0), 0u);
    EXPECT_NE(lines[6].find(", #~"), std::string::npos);
}

TEST(CliDump, HeapsEqualMonodis) {
    std::map<unsigned, std::string> strings, users;
    bool inStrings = false, inUsers = false;
    for (const std::string& l : DumpLines(Listing(0x1000))) {
        if (l.find(":String Heap  size ") == 10) { inStrings = true; inUsers = false; continue; }
        if (l.find(":US Heap  size ") == 10) { inUsers = true; inStrings = false; continue; }
        if (l.find(" Heap  size ") != std::string::npos) { inStrings = inUsers = false; continue; }
        if (inStrings) strings[std::stoul(l.substr(4, 8), nullptr, 16)] = l.substr(14);
        if (inUsers) {
            const size_t q = l.find("L\"");
            users[std::stoul(l.substr(4, 8), nullptr, 16)] = l.substr(q + 2, l.size() - q - 3);
        }
    }
    EXPECT_EQ(strings, Monodis("App.exe.strings.txt"));
    std::map<unsigned, std::string> want = Monodis("App.exe.userstrings.txt");
    want.erase(0);  // monodis lists the empty entry at 0 that the listing starts after
    EXPECT_EQ(users, want);
}

TEST(CliDump, BlobEntryLines) {
    const uint8_t bytes[17] = {'a', 'b', 0x01, 'c', 'd', 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 'z', 'y'};
    struct Case {
        uint32_t offset, length;
        std::string text;
    } cases[] = {
        {3, 5, "//     3,5  :61 62 01 63 64" + std::string(35, ' ') + " >ab cd" + std::string(11, ' ') + "<\n"},
        {0x10, 0, "//    10,0   :<\n"},
        {0x20, 16, "//    20,10 :61 62 01 63 64 05 06 07  08 09 0a 0b 0c 0d 0e 7a  >ab cd          z<\n"},
        {0x40, 17, "//    40,11 :61 62 01 63 64 05 06 07  08 09 0a 0b 0c 0d 0e 7a  >ab cd          z<\n"
                   "//          :79" + std::string(47, ' ') + " >y" + std::string(15, ' ') + "<\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        DumpBlobEntry(c.offset, bytes, c.length);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.length;
    }
}

TEST(CliDump, RowCountsSixToALine) {
    const std::vector<std::string> lines = DumpLines(Listing(0x2000));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("// Metadata_table Reserved0 00000000, MajorVersion 02, MinorVersion 00, HeapSizes ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("//                Valid ", 0), 0u);
    auto cli = cli_test::LoadCsFixture("App.exe");
    std::string counts;
    int n = 0;
    for (uint32_t t = 0; t < kTableCount; ++t)
        if (cli->m_Valid & (uint64_t{1} << t)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "b%u:%08x, ", t, cli->RowCount(t));
            if (n % 6 == 0) counts += "// ";
            counts += buf;
            if (++n % 6 == 0) counts += "\n";
        }
    std::string printed;
    // The counts end where the first table's header block begins.
    for (size_t i = 2; i < lines.size() && lines[i].rfind("//00", 0) != 0; ++i) printed += lines[i] + "\n";
    EXPECT_EQ(printed, counts + "\n");

    // Exactly six tables: one full line, then an empty one.
    const uint32_t rows[64] = {1, 2, 3, 4, 5, 6};
    testing::internal::CaptureStdout();
    G_trace = 0x2000;
    DumpRowCounts(0x3F, rows, 44);
    G_trace = 0;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "// b0:00000001, b1:00000002, b2:00000003, b3:00000004, b4:00000005, b5:00000006, \n\n");
}
