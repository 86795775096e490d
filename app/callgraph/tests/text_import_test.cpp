// Text graph files: their lines into an import slot, and graphs built from
// them over the node ids of a real object.
#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <thread>

#include "framework/zep_messages.h"
#include "real_build_fixture.h"
#include "table_fixture.h"

namespace {

// Writes small text graphs to gtest's temporary directory and checks what the import makes of
// them. The first tests compare slot 0 with lists of expected definitions and relations; the later
// ones use function ids of a real object, start a layout and pump events until its reply reaches a
// probe. An import adds to what its slot holds, so each row needs a new table. Files are written
// without text translation, so line ends arrive as given, and the file is closed on return, before
// the import opens it.
QString WriteFile(const std::string& name, const std::string& text) {
    const QString path = QString::fromStdString(::testing::TempDir() + name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

struct Def {
    // Unsigned, so a negative id in a file is expected as its wrapped value.
    std::uint64_t id;
    const char* name;
    std::int64_t attribute;
};
struct Rel {
    std::uint32_t kinds;
    std::uint64_t from, to;
};

class TextImport : public TableTest {
protected:
    // Looks at slot 0 only. Definitions are looked up by id, with the count catching extra ones;
    // relations must also come in the order of the file.
    void Expect(const char* what, const std::vector<Def>& defs, const std::vector<Rel>& rels) {
        const auto& slot = table->textGraphSlots[0];
        EXPECT_EQ(slot.definitions.size(), defs.size()) << what;
        for (const Def& d : defs) {
            auto it = slot.definitions.find(d.id);
            if (it == slot.definitions.end()) {
                ADD_FAILURE() << what << ": id " << d.id << " not defined";
                continue;
            }
            EXPECT_EQ(it->second.name.toStdString(), d.name) << what;
            EXPECT_EQ(it->second.attribute, d.attribute) << what;
            // The slot also maps names back to ids; at() throws for a missing name, which fails
            // the test.
            EXPECT_EQ(slot.names.at(QString::fromUtf8(d.name)), d.id) << what;
        }
        // The count must match before records are indexed. ASSERT leaves only this helper, so the
        // calling test goes on.
        ASSERT_EQ(slot.records.GetSize(), static_cast<int>(rels.size())) << what;
        for (std::size_t i = 0; i < rels.size(); ++i) {
            const Zp_CallInf& r = slot.records[static_cast<int>(i)];
            EXPECT_EQ(r.kind, rels[i].kinds) << what << " #" << i;
            EXPECT_EQ(r.fromNode, rels[i].from) << what << " #" << i;
            EXPECT_EQ(r.toNode, rels[i].to) << what << " #" << i;
            // A text file gives no code addresses, so both ends stay at 0.
            EXPECT_EQ(r.from.address, 0u) << what;
            EXPECT_EQ(r.to.address, 0u) << what;
        }
    }
};

TEST_F(TextImport, LinesIntoTheSlot) {
    // The first part is 2 + 251 + 2 = 255 characters and the second 2 + 41 + 2 = 45, so the split
    // falls right after ",2". The first attribute is therefore 2, not 23.
    const std::string longLine = "1," + std::string(251, 'n') + ",2" + "3," + std::string(41, 'm') + ",4";
    ASSERT_EQ(longLine.size(), 300u);
    // Def keeps only a pointer to its name, so these strings have to outlive the rows.
    const std::string n251(251, 'n'), m41(41, 'm');
    // Numbers are read as far as their digits go: -3x gives -3 and abc gives 0. With a single
    // comma, as in 7,3, the second part is the attribute. A keyword sets the kind, CALL 0x2 and
    // wrt 0x100; an unknown one such as JUMP gives 0, yet its record is kept.
    struct Case {
        const char* what;
        std::string file;
        std::vector<Def> defs;
        std::vector<Rel> rels;
    } cases[] = {
        {"lower-case section line opens the relations",
         "DEFINE_SECTION_BEGIN\n1,\"a\",0\n2,\"b\",0\nDEFINE_SECTION_END\ncall_section_begin\nCALL,1,2\n"
         "CALL_SECTION_END\n",
         {{1, "a", 0}, {2, "b", 0}},
         {{0x2, 1, 2}}},
        {"blanks and quotes", "DEFINE_SECTION_BEGIN\n 12 , \"main\" , 4\r\nDEFINE_SECTION_END\n", {{12, "main", 4}}, {}},
        {"comment after the definition",
         "DEFINE_SECTION_BEGIN\n 12 , \"main\" , 4 #x, y\nDEFINE_SECTION_END\n",
         {{12, "main", 4}},
         {}},
        {"# in column 0 is part of the line", "DEFINE_SECTION_BEGIN\n#5,x,1\nDEFINE_SECTION_END\n", {{0, "x", 1}}, {}},
        {"keywords without regard to case, unknown ones give 0",
         "DEFINE_SECTION_BEGIN\n1,a,0\n2,b,0\nDEFINE_SECTION_END\nCALL_SECTION_BEGIN\nwrt,1,2\nREDM,1,2\n"
         "calm,2,1\nJUMP,2,1\nCALL_SECTION_END\n",
         {{1, "a", 0}, {2, "b", 0}},
         {{0x100, 1, 2}, {0x40000, 1, 2}, {0x800, 2, 1}, {0, 2, 1}}},
        {"a relation before its definition is dropped",
         "CALL_SECTION_BEGIN\nCALL,1,2\nCALL_SECTION_END\nDEFINE_SECTION_BEGIN\n1,a,0\n2,b,0\nDEFINE_SECTION_END\n"
         "CALL_SECTION_BEGIN\nCALL,1,3\nCALL,3,1\nCALL_SECTION_END\n",
         {{1, "a", 0}, {2, "b", 0}},
         {}},
        {"the first definition wins", "DEFINE_SECTION_BEGIN\n4,first,1\n4,second,2\nDEFINE_SECTION_END\n",
         {{4, "first", 1}},
         {}},
        {"one comma: empty name; none: ignored", "DEFINE_SECTION_BEGIN\n7,3\nnothing here\nDEFINE_SECTION_END\n",
         {{7, "", 3}},
         {}},
        {"numbers that are not numbers read as 0", "DEFINE_SECTION_BEGIN\nabc,\"q\",zz\n-3x,r,+8\nDEFINE_SECTION_END\n",
         {{0, "q", 0}, {static_cast<std::uint64_t>(-3), "r", 8}},
         {}},
        {"lines outside the sections are ignored; a begin line inside is data",
         "1,a,0\nDEFINE_SECTION_BEGIN\nDEFINE_SECTION_BEGIN\n2,b,5\nDEFINE_SECTION_END\nCALL,2,2\n",
         {{2, "b", 5}},
         {}},
        {"300 characters are two lines of 255 and 45", "DEFINE_SECTION_BEGIN\n" + longLine + "\nDEFINE_SECTION_END\n",
         {{1, n251.c_str(), 2}, {3, m41.c_str(), 4}},
         {}},
    };
    for (const Case& c : cases) {
        // Definitions stay in a slot and the first one for an id wins, so without a new table id 1
        // of an earlier row would hide the next row's.
        SetUp();
        table->ImportTextGraph(0, WriteFile("text-graph.txt", c.file));
        Expect(c.what, c.defs, c.rels);
        EXPECT_TRUE(table->textGraphSlots[1].definitions.empty()) << c.what;
        TearDown();
    }
}

TEST_F(TextImport, CallCodesAndFilesThatCannotBeOpened) {
    table->AddTextGraphDefinition(0, 1, "a", 0);
    // The caller is looked up first: 255 means it is not defined in this slot, 254 that only the
    // callee is missing. With both missing, as in slot 1 below, the answer is 255.
    EXPECT_EQ(table->AddTextGraphCall(0, 2, 9, 1), 255);
    EXPECT_EQ(table->AddTextGraphCall(0, 2, 1, 9), 254);
    EXPECT_EQ(table->AddTextGraphCall(1, 2, 1, 1), 255);  // defined in the other slot only
    EXPECT_EQ(table->AddTextGraphCall(0, 2, 1, 1), 0);
    // -1 is for lines without enough commas to be split into their parts.
    EXPECT_EQ(table->ParseTextGraphDefine(0, "nocomma"), -1);
    EXPECT_EQ(table->ParseTextGraphCall(0, "CALL"), -1);
    EXPECT_EQ(table->ParseTextGraphCall(0, "CALL,5,6"), 0);  // dropped, not reported
    // A file that cannot be opened leaves the slot as it was: it still holds the one definition
    // and the one accepted call from above.
    ZpArray<Zp_CallInf>& same = table->ImportTextGraph(0, "/nonexistent/graph.txt");
    EXPECT_EQ(&same, &table->textGraphSlots[0].records);
    EXPECT_EQ(same.GetSize(), 1);
    EXPECT_EQ(table->textGraphSlots[0].definitions.size(), 1u);
}

TEST_F(TextImport, ASecondImportAddsToTheSlot) {
    const QString first = WriteFile("text-graph-1.txt",
                                    "DEFINE_SECTION_BEGIN\n1,a,1\n2,b,2\nDEFINE_SECTION_END\n"
                                    "CALL_SECTION_BEGIN\nCALL,1,2\nCALL_SECTION_END\n");
    const QString second = WriteFile("text-graph-2.txt",
                                     "DEFINE_SECTION_BEGIN\n1,other,9\n3,c,3\nDEFINE_SECTION_END\n"
                                     "CALL_SECTION_BEGIN\nREF,2,3\nCALL_SECTION_END\n");
    table->ImportTextGraph(0, first);
    table->ImportTextGraph(0, second);
    // Id 1 keeps its first name and attribute, and the new relation is appended. Its caller, id 2,
    // is known only from the first file, so lookups cover the whole slot.
    Expect("second import", {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}}, {{0x2, 1, 2}, {0x20, 2, 3}});
    // The refused definition must not leave its name in the name map either.
    EXPECT_EQ(table->textGraphSlots[0].names.count("other"), 0u);
}

// Receives the layout's replies in place of a view and keeps them in order of arrival; the tests
// look at the first.
class ImportReplyProbe : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t l, std::intptr_t*) override {
        replies.emplace_back(message, l);
        return true;
    }
    std::vector<std::pair<unsigned, std::intptr_t>> replies;
};

class TextGraphOfObject : public RealBuild {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps referring to argc and argv for as long as it lives, so they
            // are static. The object is made once and left in place for later tests.
            static int argc = 1;
            static char name[] = "app_callgraph_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        RealBuild::SetUp();
        // The same object serves as both builds, so the function ids fit either slot and a
        // difference can come only from the text files.
        Open("x86_64/c-O0.elf", "x86_64/c-O0.elf");
        table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
        table->layoutSettings.output = [](int, const std::string&) {};
        table->textGraphMode = true;
        // Nameless functions are passed over because the tests find nodes by name id.
        for (const ZpSymNode& f : *ZPManager::Instance().Analysed().GetNFunctions())
            if (f.nameId && functions.size() < 3) functions.push_back(f);
    }
    void TearDown() override {
        // Called before the base's tear-down with view, the receiver the tests hand to the layout,
        // which is destroyed with this fixture.
        table->ForceExitLayout(&view);
        RealBuild::TearDown();
    }
    // Attributes go up in steps of 11: Definitions(11) gives f0, f1 and f2 the values 11, 22 and
    // 33.
    std::string Definitions(std::int64_t firstAttribute) {
        std::string out = "DEFINE_SECTION_BEGIN\n";
        for (std::size_t i = 0; i < functions.size(); ++i)
            out += std::to_string(functions[i].m_Id) + ",\"f" + std::to_string(i) + "\"," +
                   std::to_string(firstAttribute + 11 * static_cast<std::int64_t>(i)) + "\n";
        return out + "DEFINE_SECTION_END\n";
    }
    // Takes indexes into functions, not symbol ids.
    std::string Call(std::size_t from, std::size_t to) {
        return "CALL," + std::to_string(functions[from].m_Id) + "," + std::to_string(functions[to].m_Id) + "\n";
    }
    unsigned WaitForReply() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Events are processed here because sleeping alone would not deliver a reply that waits in
        // this thread's event queue. After 30 seconds the result is 0, so a lost reply fails the
        // check instead of hanging the run.
        while (view.replies.empty() && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return view.replies.empty() ? 0u : view.replies.front().first;
    }
    std::vector<ZpSymNode> functions;
    ImportReplyProbe view;
};

TEST_F(TextGraphOfObject, OneFileIsLaidOutWithTheAttributesAsSizes) {
    ASSERT_EQ(functions.size(), 3u);
    ProjectMode = ZEP_MODE_ANALYZE;
    const QString path = WriteFile("text-graph-object.txt", Definitions(11) + "CALL_SECTION_BEGIN\n" + Call(0, 1) +
                                                                Call(0, 2) + "CALL_SECTION_END\n");
    CGraphAttribute& g = *table->MainGraph();
    ASSERT_EQ(table->ImportAndLayoutTextGraph(0, path, &view, &g), 0);
    // The end of the layout is reported by message, so the graph is read only after this wait.
    EXPECT_EQ(WaitForReply(), ZEP_WM_LAYOUT_FINISHED);
    ASSERT_EQ(g.nodes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Nodes are keyed by the object's own name ids, not by the names f0 to f2 written in the
        // file.
        CGraphNode* n = g.FindNode(functions[i].nameId);
        ASSERT_NE(n, nullptr) << i;
        EXPECT_EQ(n->size, 11 + 11 * static_cast<int>(i)) << i;
        EXPECT_EQ(n->symbolId1, functions[i].m_Id);
    }
    EXPECT_NE(g.FindEdge(functions[0].nameId, functions[1].nameId), nullptr);
    EXPECT_NE(g.FindEdge(functions[0].nameId, functions[2].nameId), nullptr);
}

TEST_F(TextGraphOfObject, TwoFilesAreComparedAndAnsweredAsALoadedLayout) {
    ASSERT_EQ(functions.size(), 3u);
    ProjectMode = ZEP_MODE_COMPARE;
    const QString first = WriteFile("text-graph-a.txt", Definitions(11) + "CALL_SECTION_BEGIN\n" + Call(0, 1) +
                                                            Call(0, 2) + "CALL_SECTION_END\n");
    // Leaves out the call from 0 to 2, the only difference between the two files.
    const QString second =
        WriteFile("text-graph-b.txt", Definitions(11) + "CALL_SECTION_BEGIN\n" + Call(0, 1) + "CALL_SECTION_END\n");
    CGraphAttribute& g = *table->MainGraph();
    ASSERT_EQ(table->ImportAndCompareTextGraphs(0, first, second, &view, &g), 0);
    EXPECT_EQ(WaitForReply(), ZEP_WM_LAYOUT_LOAD_FINISHED);
    const CEdge* kept = g.FindEdge(functions[0].nameId, functions[1].nameId);
    const CEdge* gone = g.FindEdge(functions[0].nameId, functions[2].nameId);
    ASSERT_TRUE(kept && gone);
    // 0x08 marks an edge of the first file and 0x10 one of the second: the call in both has 0x18,
    // the one missing from the second only 0x08.
    EXPECT_EQ(kept->flags & 0x18, 0x18);
    EXPECT_EQ(gone->flags & 0x18, 0x08);
    EXPECT_EQ(table->textGraphSlots[1].records.GetSize(), 1);
}

}  // namespace
