// The source tree's own building steps on real builds: sources and their
// functions from the symbol library, functions under the class their name
// gives, the two builds' functions of one source aligned and coloured.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

#include "metrics_fixture.h"
#include "project/analysis_options.h"
#include "project/project_manager.h"
#include "shell_output.h"
#include "views/kits/lists/common_view.h"

namespace {

using namespace metricstest;

// A view that builds its tree with the steps and fills its class maps.
class StepsTree : public metrics_file_tree_view {
public:
    using metrics_file_tree_view::AppendRecordPair;
    using metrics_file_tree_view::MutableRecords;
};

class SourceSteps : public MetricsTest {
protected:
    void MakeTree() {
        tree = std::make_unique<StepsTree>();
        tree->resize(300, 600);
        tree->OnInitialUpdate();
    }
    // Source record index of a file name, after AddSourceRows.
    std::size_t SourceRecord(int build, const std::string& file) const {
        const auto& records = tree->Records(build);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const char* name = CZpProgram::IdToStr(records[i].nameId);
            const std::string n = name ? name : "";
            if (n.size() >= file.size() && n.compare(n.size() - file.size(), file.size(), file) == 0) return i;
        }
        return std::size_t(-1);
    }
    // "caption:state" lines below an item, indented by depth.
    std::vector<std::string> Below(HTREEITEM item, int depth = 0) const {
        std::vector<std::string> out;
        for (HTREEITEM c = tree->Control().GetChildItem(item); c; c = tree->Control().GetNextSiblingItem(c)) {
            const tag_TreeDataMetricsFile* r = tree->RecordOf(c, 0);
            out.push_back(std::string(std::size_t(depth) * 2, ' ') + Utf8(tree->CaptionOf(*r)) + ":" +
                          std::to_string(r->compareState) + (r->onlyInBuild2 ? "+" : ""));
            for (const std::string& l : Below(c, depth + 1)) out.push_back(l);
        }
        return out;
    }
    // The two builds opened as one comparison and the first pair of sources
    // put in the tree: its function rows, sorted.
    void OpenPair(const char* v1, const char* v2, std::vector<tag_TreeDataMetricsFile> (&sources)[2],
                  std::size_t& at1, std::size_t& at2, std::vector<std::string>& rows) {
        Open(v1, v2);
        ProjectMode = ZEP_MODE_COMPARE;
        MakeTree();
        for (int b = 0; b < 2; ++b) tree->AddSourceRows(ZPManager::Instance().Program(b), sources[b], false);
        ASSERT_TRUE(tree->FindSourcePairMatch(sources[0], 0, sources[0].size(), sources[1], 0,
                                              sources[1].size(), at1, at2));
        tag_TreeDataMetricsFile second = sources[1][at2];
        second.onlyInBuild2 = 1;
        const std::size_t record = tree->AppendRecordPair(sources[0][at1], second);
        EXPECT_TRUE(tree->InsertSourcePair(0, record));
        const HTREEITEM source = tree->Control().GetNextSiblingItem(tree->ProjectItem());
        ASSERT_NE(source, 0u);
        EXPECT_EQ(tree->RecordOf(source, 1)->nodeId, sources[1][at2].nodeId);
        rows = Below(source);
        std::sort(rows.begin(), rows.end());
    }
    void ClosePair() {
        tree.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
    }
    std::unique_ptr<StepsTree> tree;
};

// One build, C++: every function of shapes.cpp that nm places there, those
// of a class under that class's item, the others under the source.
TEST_F(SourceSteps, FunctionsOfASourceGoUnderTheirClasses) {
    Open("x86_64/cpp-O0.elf");
    MakeTree();
    CZpProgram& program = ZPManager::Instance().Analysed();
    if (const ZpNodeList* classes = program.GetDClasses(0))
        for (std::int64_t i = 0; i < classes->GetSize(); ++i)
            tree->ClassMap(0)[(*classes)[i].nameId] = (*classes)[i].m_Id;
    ASSERT_FALSE(tree->ClassMap(0).empty());
    tree->AddSourceRows(program, tree->MutableRecords(0), false);
    tree->MutableRecords(1).resize(tree->Records(0).size());
    const std::size_t shapes = SourceRecord(0, "shapes.cpp");
    ASSERT_NE(shapes, std::size_t(-1));
    const int placed = tree->InsertSourceFunctions(0, shapes, 0);
    const HTREEITEM source = tree->Control().GetNextSiblingItem(tree->ProjectItem());
    ASSERT_NE(source, 0u);
    EXPECT_EQ(Utf8(tree->CaptionOf(*tree->RecordOf(source, 0))), "shapes.cpp");

    // nm: the functions whose line lies in shapes.cpp, "class\tfunction".
    std::set<std::string> expected;
    std::istringstream nm(Shell("nm -lC --defined-only " + listtest::Fixture("x86_64/cpp-O0.elf")));
    const std::regex row(R"(^[0-9a-f]+ [TtWw] (.+)\t\S*/shapes\.cpp:\d+$)");
    for (std::string line; std::getline(nm, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        const std::string name = m[1];
        const std::string head = name.substr(0, name.rfind('('));
        const std::size_t sep = head.rfind("::");
        expected.insert((sep == std::string::npos ? std::string() : head.substr(0, sep)) + "\t" + name);
    }
    ASSERT_GE(expected.size(), 5u);
    std::set<std::string> shown;
    for (HTREEITEM c = tree->Control().GetChildItem(source); c; c = tree->Control().GetNextSiblingItem(c)) {
        const tag_TreeDataMetricsFile* r = tree->RecordOf(c, 0);
        const std::string name = CZpProgram::IdToStr(r->nameId);
        if (r->kind == ZK_CLS || r->kind == ZK_STR) {
            ASSERT_NE(tree->Control().GetChildItem(c), 0u) << name;  // made on first use
            for (HTREEITEM f = tree->Control().GetChildItem(c); f; f = tree->Control().GetNextSiblingItem(f)) {
                EXPECT_EQ(tree->RecordOf(f, 0)->level, 2);
                shown.insert(name + "\t" + CZpProgram::IdToStr(tree->RecordOf(f, 0)->nameId));
            }
        } else {
            EXPECT_EQ(r->level, 1);
            shown.insert("\t" + name);
        }
        EXPECT_EQ(r->sourceNodeId, tree->RecordOf(source, 0)->nodeId);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(placed, int(expected.size()));
}

// Two builds of pair.c: changed() differs, moved() and main() do not;
// between v3 and v4 one function was removed and one added.
TEST_F(SourceSteps, APairOfSourcesAlignsItsFunctionsAndSaysWhatChanged) {
    struct Case {
        const char* v1;
        const char* v2;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf", {"changed:1", "main:0", "moved:0"}},
        {"cmp/thumb-pair-v3.elf",
         "cmp/thumb-pair-v4.elf",
         {"changed:0", "main:0", "moved:0", "only_in_v3:2", "only_in_v4:2+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v1);
        std::vector<tag_TreeDataMetricsFile> sources[2];
        std::size_t at1 = 0, at2 = 0;
        std::vector<std::string> rows;
        ASSERT_NO_FATAL_FAILURE(OpenPair(c.v1, c.v2, sources, at1, at2, rows));
        EXPECT_EQ(rows, c.rows);
        // An empty window finds nothing and reports its ends.
        EXPECT_FALSE(tree->FindSourcePairMatch(sources[0], 0, 0, sources[1], 0, sources[1].size(), at1, at2));
        EXPECT_EQ(at1, 0u);
        EXPECT_EQ(at2, sources[1].size());
        ClosePair();
    }
}

// The function list's changed marks, as the built program writes them for a
// comparison project: function name -> changed, for functions of both builds.
std::map<std::string, bool> ListMarks(const std::string& v1, const std::string& v2) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    Shell("cd '" + work + "' && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work + "/config' '" +
          std::string(QUARRIN_BIN_DIR) + "/quarrin' -p '" + work + "/p' -s '" + v1 + "' -d '" + v2 +
          "' -r -h >/dev/null 2>&1");
    const std::string csv = Shell("iconv -f cp932 -t utf-8 '" + work + "/p/Report/MethodList.CSV'");
    std::map<std::string, bool> marks;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char ch : line) {
            if (ch == '"') quoted = !quoted;
            else if (ch == ',' && !quoted) cells.push_back(std::exchange(cell, {}));
            else cell += ch;
        }
        cells.push_back(cell);
        // left name, |, right name, kind, change, ...
        if (cells.size() < 5 || cells[1] != "|" || cells[0].empty() || cells[2].empty()) continue;
        marks[cells[0]] = cells[4] == "変更";
    }
    return marks;
}

// The metrics say changed or same of a function of both builds as the
// function list does: a changed body, a changed pool constant only, code
// that only moved, a function whose only caller went, and functions of one
// build only beside them.
TEST_F(SourceSteps, ChangedMarksOfBothBuildsAreTheFunctionListsMarks) {
    const std::pair<const char*, const char*> pairs[] = {
        {"cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf"},
        {"cmp/thumb-pair-v3.elf", "cmp/thumb-pair-v4.elf"},
        {"cmp/thumb-lit-v1.elf", "cmp/thumb-lit-v2.elf"},
        {"cmp/thumb-rel-v1.elf", "cmp/thumb-rel-v2.elf"},
    };
    // The comparison options as a new project has them, handed to the library
    // as opening a project does.
    const std::array<bool, 6> before = CZpProgram::CompareDisAsmOptions();
    ProjectManager& pm = ProjectManager::Instance();
    pm.SetOption(opt::kCompareDisassembly, QStringLiteral("True"));
    pm.SetOption(opt::kCompareIgnoreNumbers, QStringLiteral("True"));
    pm.SetOption(opt::kCompareReferences, QStringLiteral("True"));
    ApplyAnalysisOptions();
    for (const auto& [v1, v2] : pairs) {
        SCOPED_TRACE(v1);
        const std::map<std::string, bool> list = ListMarks(listtest::Fixture(v1), listtest::Fixture(v2));
        ASSERT_FALSE(list.empty());
        std::vector<tag_TreeDataMetricsFile> sources[2];
        std::size_t at1 = 0, at2 = 0;
        std::vector<std::string> rows;
        ASSERT_NO_FATAL_FAILURE(OpenPair(v1, v2, sources, at1, at2, rows));
        std::map<std::string, bool> metrics;
        for (const std::string& row : rows) {
            const std::size_t colon = row.rfind(':');
            const std::string name = row.substr(0, colon), state = row.substr(colon + 1);
            if (state == "0" || state == "1") metrics[name] = state == "1";
        }
        EXPECT_EQ(metrics, list);
        ClosePair();
    }
    CZpProgram::SetCompareDisAsmOptions(before[0], before[1], before[2]);
    CZpProgram::SetCompareDisAsmOptions2(before[3], before[4], before[5]);
}

}  // namespace
