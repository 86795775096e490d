#include "project/file_degrep.h"

#include "platform/process.h"
#include "platform/temp.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QRegularExpression>

#include <boost/archive/archive_exception.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

ZpSymNode Node(std::uint64_t id, std::uint8_t kind = 6) {
    ZpSymNode n;
    n.m_Id = id;
    n.kind = kind;
    return n;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The texts of the innermost items, in file order.
std::vector<std::string> Items(const std::string& xml) {
    std::vector<std::string> items;
    static const QRegularExpression item(QStringLiteral("<item>([^<]*)</item>"));
    auto it = item.globalMatch(QString::fromStdString(xml));
    while (it.hasNext()) items.push_back(it.next().captured(1).toStdString());
    return items;
}

// A reader that lists the given class nodes.
class ClassListReader : public CZpObjModuleFormat {
public:
    ClassListReader(const std::string& path, std::vector<ZpSymNode> nodes)
        : CZpObjModuleFormat(std::u16string(path.begin(), path.end())) {
        for (const ZpSymNode& n : nodes) m_classes.Add(n);
    }
    void GetDClasses(ZpNodeList*& out, bool) override { out = &m_classes; }

private:
    ZpNodeList m_classes;
};

ZpSymNode Class(const char* name, std::uint64_t id, std::uint8_t kind = 6) {
    ZpSymNode n = Node(id, kind);
    n.nameId = CZpProgram::GetOrAddNameId(name);
    return n;
}

struct FileDeGrepTest : ::testing::Test {
    void SetUp() override { TheFileDeGrepSelection() = {}; }
    void TearDown() override {
        TheFileDeGrepSelection() = {};
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ZpReaders() = {};
        ResetZpProgramGlobalsForTest();
    }
    static void OpenBuilds() {
        ZpRegisterStandardReaders();
        const std::string fixtures = QUARRIN_FIXTURES;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        CZpProgram& b2 = ZPManager::Instance().Comparison();
        b1.Open(fixtures + "/x86_64/c-O0.elf");
        b1.StartAnalysis(false);
        CZpParam param;
        param.partner = &b1;
        b2.Open(fixtures + "/x86_64/c-O2.elf", &param);
        b2.StartAnalysis(false);
    }
    QString Xml() const { return QString::fromStdString((folder.path() / "FileDeGrep.xml").string()); }
    fs::path Side() const { return folder.path() / "FileDeGrep.indexs"; }
    platform::TempFolder folder{"filedegrep-"};
};

}  // namespace

TEST_F(FileDeGrepTest, AnUnusedNarrowingSavesItsDefaultsAndTheCandidates) {
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.candidates = {{Node(11), Node(21)}, {std::nullopt, Node(22)}, {Node(13), std::nullopt}};
    SaveFileDeGrepData(CFileDeGrep_proj::Instance(), Xml());
    const std::string xml = Slurp(Xml().toStdString());
    EXPECT_NE(xml.find("fileDeGrepData"), std::string::npos);
    EXPECT_NE(xml.find("data_array"), std::string::npos);
    EXPECT_EQ(Items(xml), (std::vector<std::string>{"0", "1", "*", "11", "0", "21", "0", "-1", "0", "22", "0", "13",
                                                    "0", "-1", "0"}));
    ASSERT_TRUE(fs::exists(Side()));
    EXPECT_EQ(fs::file_size(Side()), 0u);
}

TEST_F(FileDeGrepTest, SavedAndLoadedStateComesBackWhole) {
    for (const QString& filter : {QStringLiteral("Cls*"), QString(), QStringLiteral("123")}) {
        FileDeGrepSelection& s = TheFileDeGrepSelection();
        s = {};
        s.applied = true;
        s.namesOfBuild1 = false;
        s.filter = filter;
        s.workingSelection = {2, 0};
        s.appliedSelection = {0, 2, 0x0102030405060708ull};
        s.candidates = {{Node(11), Node(21)}, {std::nullopt, Node(22)}, {Node(13), std::nullopt}};
        SaveFileDeGrepData(CFileDeGrep_proj::Instance(), Xml());
        EXPECT_EQ(fs::file_size(Side()), 24u);
        const FileDeGrepSelection saved = s;
        s = {};
        s.savedPairs = {{7, 7}};  // replaced by the load
        ASSERT_TRUE(LoadFileDeGrepData(CFileDeGrep_proj::Instance(), false, Xml()));
        EXPECT_TRUE(s.applied);
        EXPECT_FALSE(s.namesOfBuild1);
        EXPECT_EQ(s.filter, filter);
        EXPECT_EQ(s.workingSelection, saved.workingSelection);
        // The third value names no saved candidate: it is dropped, not
        // written back by the next save.
        EXPECT_EQ(s.appliedSelection, (std::vector<std::uint64_t>{0, 2}));
        EXPECT_EQ(s.savedPairs, (std::vector<std::pair<std::int64_t, std::int64_t>>{{11, 21}, {-1, 22}, {13, -1}}));
        // Loading again gives no duplicates.
        ASSERT_TRUE(LoadFileDeGrepData(CFileDeGrep_proj::Instance(), false, Xml()));
        EXPECT_EQ(s.savedPairs.size(), 3u);
        EXPECT_EQ(s.workingSelection.size(), 2u);
    }
}

TEST_F(FileDeGrepTest, SideFileAndFieldsAreReadLeniently) {
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.workingSelection = {5};
    s.appliedSelection = {9};
    s.candidates = {{Node(1), Node(2)}, {Node(3), Node(4)}, {Node(5), Node(6)}, {Node(7), Node(8)}};
    SaveFileDeGrepData(CFileDeGrep_proj::Instance(), Xml());
    // A trailing piece shorter than eight bytes is left over.
    std::string side(12, '\0');
    side[0] = 3;
    side[8] = 1;
    std::ofstream(Side(), std::ios::binary | std::ios::trunc) << side;
    ASSERT_TRUE(LoadFileDeGrepData(CFileDeGrep_proj::Instance(), false, Xml()));
    EXPECT_EQ(s.appliedSelection, (std::vector<std::uint64_t>{3}));
    // Without a side file the applied selection stays as it was.
    fs::remove(Side());
    s.appliedSelection = {4, 6};
    ASSERT_TRUE(LoadFileDeGrepData(CFileDeGrep_proj::Instance(), false, Xml()));
    EXPECT_EQ(s.appliedSelection, (std::vector<std::uint64_t>{4, 6}));
    // A field that is no number reads 0.
    std::string xml = Slurp(Xml().toStdString());
    const std::size_t at = xml.find("<item>5</item>");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 14, "<item>x</item>");
    std::ofstream(Xml().toStdString(), std::ios::binary | std::ios::trunc) << xml;
    ASSERT_TRUE(LoadFileDeGrepData(CFileDeGrep_proj::Instance(), false, Xml()));
    EXPECT_EQ(s.workingSelection, (std::vector<std::uint64_t>{0}));
}

TEST_F(FileDeGrepTest, MissingAndMalformedFiles) {
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.filter = QStringLiteral("kept");
    std::ofstream(Side(), std::ios::binary) << std::string(8, '\1');
    EXPECT_FALSE(LoadFileDeGrepData(CFileDeGrep_proj::Instance(), false, Xml()));
    EXPECT_EQ(s.filter, QStringLiteral("kept"));
    EXPECT_TRUE(s.appliedSelection.empty());  // not even the side file
    std::ofstream(Xml().toStdString()) << "<?xml version=\"1.0\"?><nothing/>";
    EXPECT_THROW(LoadFileDeGrepData(CFileDeGrep_proj::Instance(), false, Xml()), boost::archive::archive_exception);
    EXPECT_EQ(s.filter, QStringLiteral("kept"));
    // A folder where the file should go: the save raises, nothing half-written.
    EXPECT_THROW(SaveFileDeGrepData(CFileDeGrep_proj::Instance(),
                                    QString::fromStdString((folder.path() / "none/FileDeGrep.xml").string())),
                 fs::filesystem_error);
}

TEST_F(FileDeGrepTest, AppliedOnOpenThroughTheSavedPairs) {
    OpenBuilds();
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.savedPairs = {{11, 21}, {-1, 22}, {13, -1}};
    s.appliedSelection = {1, 7, 0};  // 7 is outside the saved pairs
    ApplyFileDeGrepSelectionOnOpen(2);
    EXPECT_TRUE(s.applied);
    EXPECT_EQ(s.workingSelection, s.appliedSelection);
    EXPECT_EQ(s.appliedIdPairs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 22}, {11, 21}}));
    EXPECT_TRUE(CZpProgram::IsGrepEnabled());
    ZPManager::Instance().Analysed().SetGrepEnabled(false);
}

TEST_F(FileDeGrepTest, OneSidedCandidatesAndLeftOutKinds) {
    int opened = 0;
    ZpReaders().elf = [&](const std::string& path) -> CZpObjModuleFormat* {
        if (opened++ == 0)
            return new ClassListReader(path, {Class("A", 1), Class("Ns", 2, 5), Class("B", 3), Class("K", 4, 62)});
        return new ClassListReader(path, {Class("A", 11), Class("C", 13)});
    };
    const std::string fixtures = QUARRIN_FIXTURES;
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    b1.Open(fixtures + "/x86_64/c-O0.elf");
    b1.StartAnalysis(false);
    CZpParam param;
    param.partner = &b1;
    b2.Open(fixtures + "/x86_64/c-O2.elf", &param);
    b2.StartAnalysis(false);
    BuildFileDeGrepCandidates(2);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const FileDeGrepCandidate& c : TheFileDeGrepSelection().candidates)
        pairs.emplace_back(c.node1 ? c.node1->m_Id : 0, c.node2 ? c.node2->m_Id : 0);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 13}, {1, 11}, {3, 0}}));
    // One build: its nodes alone.
    BuildFileDeGrepCandidates(1);
    EXPECT_EQ(TheFileDeGrepSelection().candidates.size(), 2u);
}

TEST_F(FileDeGrepTest, CandidatesPairTheStructsOfTwoBuilds) {
    OpenBuilds();
    const std::string fixtures = QUARRIN_FIXTURES;
    BuildFileDeGrepCandidates(2);
    const FileDeGrepSelection& s = TheFileDeGrepSelection();
    std::multiset<std::string> both;
    for (const FileDeGrepCandidate& c : s.candidates) {
        ASSERT_TRUE(c.node1 || c.node2);
        for (const auto* n : {&c.node1, &c.node2})
            if (*n) {
                EXPECT_NE((*n)->kind, 5);
                EXPECT_NE((*n)->kind, 62);
            }
        if (c.node1 && c.node2) both.insert(CZpProgram::IdToStr(c.node1->nameId) ? CZpProgram::IdToStr(c.node1->nameId) : "?");
    }
    // readelf names the structs; each is one pair, however many units hold it.
    const platform::ProcessResult r = platform::RunProcess({"readelf", "--debug-dump=info", fixtures + "/x86_64/c-O0.elf"});
    ASSERT_TRUE(r.Succeeded());
    std::set<std::string> structs;
    std::istringstream lines(r.out);
    bool inStruct = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("DW_TAG_") != std::string::npos) inStruct = line.find("DW_TAG_structure_type") != std::string::npos;
        const std::size_t at = line.find("DW_AT_name");
        if (inStruct && at != std::string::npos) structs.insert(line.substr(line.rfind(' ') + 1));
    }
    ASSERT_FALSE(structs.empty());
    EXPECT_EQ(both, std::multiset<std::string>(structs.begin(), structs.end()));

    // The applied pairs come back as positions in the new order.
    TheFileDeGrepSelection().appliedIdPairs = {{s.candidates.back().node1 ? s.candidates.back().node1->m_Id : 0,
                                               s.candidates.back().node2 ? s.candidates.back().node2->m_Id : 0}};
    BuildFileDeGrepCandidates(2);
    EXPECT_EQ(s.appliedSelection, (std::vector<std::uint64_t>{s.candidates.size() - 1}));
}
