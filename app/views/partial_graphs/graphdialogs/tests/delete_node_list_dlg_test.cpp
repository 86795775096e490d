// The exclusion list dialog through its widgets, offscreen, over the real
// x86-64 fixtures: row texts and colours, Execute and Release with their
// questions and runs, the bulk addition, and the CSV export and import.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include "callgraph/tests/real_build_fixture.h"
#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "dialog_support.h"
#include "core/zep_app.h"
#include "views/partial_graphs/graphdialogs/delete_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/delete_node_rows.h"
#include "views/partial_graphs/graphdialogs/graph_dialog_frame.h"
#include "views/partial_graphs/graphdialogs/hide_node_reapply_dlg.h"

#include "app/tests/support/file_dialog.h"
#include "framework/zep_commands.h"

namespace {

// Gives the name id, the key of an exclusion list entry, and adds the name if the table lacks it.
// A test can thus have a key for a name that no build holds, such as "not_listed".
std::uint64_t Id(const char* name) { return CZpProgram::GetOrAddNameId(name); }

// The node id of a build's function of that name.
std::uint64_t FunctionNode(int build, const QString& name) {
    // The list is keyed by name id, while each entry also carries a node id. Node ids belong to
    // one build, so this lookup and FunctionKey take the build's index: 0 for build 1, 1 for build
    // 2. The first function with the name wins.
    for (const ZpSymNode& f : *ZPManager::Instance().Program(build).GetNFunctions())
        if (NameIdText(f.nameId) == name) return f.m_Id;
    // ADD_FAILURE marks the test as failed but lets it go on, since the fatal ASSERT forms cannot
    // be used in a function that returns a value. The caller then works with id 0.
    ADD_FAILURE() << "no function " << name.toStdString();
    return 0;
}

// The name id of a build's function of that name.
std::uint64_t FunctionKey(int build, const QString& name) {
    for (const ZpSymNode& f : *ZPManager::Instance().Program(build).GetNFunctions())
        if (NameIdText(f.nameId) == name) return f.nameId;
    ADD_FAILURE() << "no function " << name.toStdString();
    return 0;
}

// Runs the action on the next modal dialog of that type, again on every
// tick while that same dialog stays open (a file dialog may not take the
// first accept); once it has gone the timer ends, so it never acts on a
// later dialog meant for another action.
template <class Dialog>
void WhenModal(std::function<void(Dialog&)> action) {
    // Call this before the handler that opens the dialog: the handler blocks in the dialog's own
    // event loop, and the timer ticks inside that loop.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    // Both states are shared pointers because the lambda outlives this call and, not being
    // mutable, could not change plain copies. The QPointer turns null when the dialog is
    // destroyed, so a later tick never touches a dead dialog.
    auto acted = std::make_shared<bool>(false);
    auto target = std::make_shared<QPointer<Dialog>>();
    QObject::connect(timer, &QTimer::timeout, [timer, action, acted, target] {
        if (*acted) {
            if (*target && (*target)->isVisible()) {
                action(**target);
            } else {
                timer->stop();
                // The timer is still emitting the signal that runs this lambda, so it is deleted
                // later from the event loop and not on the spot.
                timer->deleteLater();
            }
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) {
                *acted = true;
                *target = d;
                // The marks are set before the action runs. If the action runs events itself, a
                // tick in between goes to the same dialog and does not start a new search.
                action(*d);
                return;
            }
    });
    timer->start();
}

// The file dialog's name box holds the path, then the dialog is accepted.
void ChooseFile(QFileDialog& d, const QString& path) {
    apptest::ChoosePath(d, path);
    // QFileDialog::accept is protected, so it is called by name through the meta-object. On the
    // GUI thread this runs at once, and the caller can see straight afterwards whether the dialog
    // has closed.
    QMetaObject::invokeMethod(&d, "accept");
}

// Drives the dialog by calling its handlers directly. Message boxes take their replies from boxes,
// the hub records what a run sends, and the callbacks of the graph dialog frame stand in for the
// main window. The exclusion list, the hidden-node backup and the map of partial call graphs are
// shared by the whole program, so state left by one test would reach the next.
class ExclusionDialog : public RealBuild {
protected:
    void SetUp() override {
        DialogApp();
        RealBuild::SetUp();
        boxes = std::make_unique<BoxAnswers>();
        ClearHiddenNodeBackup();
        theApp().m_mapPartialCallGraph.clear();
        GraphDialogFrame& f = TheGraphDialogFrame();
        // The scope is made anew at each call, so it takes the table that is current then, even
        // after a test has opened other builds. A view id of 0 means that no partial view is open
        // for that root, so such graphs stay out of the hidden-node backup.
        f.scope = [this] {
            HiddenNodeScope s;
            s.table = table.get();
            s.partialCallGraphView = [](std::uint64_t) { return 0; };
            s.partialClassRelationView = [](std::uint64_t) { return 0; };
            return s;
        };
        f.dockedViewIds = [] { return std::vector<int>{ZEP_ID_VIEW_CALLGRAPH}; };
        f.showViewWindow = [this](int id) { shownViews.push_back(id); };
        f.viewCaption = [](int id, QString& caption) {
            caption = QStringLiteral("view %1").arg(id);
            return id != 4242;  // 4242 lives in a docking pane only
        };
    }
    void TearDown() override {
        // The dialog goes first, while the hub, the answers and the frame callbacks it may use
        // still exist. The callbacks capture this fixture, so they must be reset before it ends.
        dialog.reset();
        hub.reset();
        boxes.reset();
        ResetGraphDialogFrame();
        ClearHiddenNodeBackup();
        theApp().m_mapPartialCallGraph.clear();
        RealBuild::TearDown();
    }
    void OpenDialog(int mode) {
        ProjectMode = mode;
        // The new dialog is built before the assignment destroys the one held until now. Running
        // the pending events after show lets the layout settle, which the width and picture checks
        // need.
        dialog = std::make_unique<CDeleteNodeListDlg>(mode);
        dialog->show();
        QCoreApplication::processEvents();
    }
    // The views' answer to 45: the call graph is built again.
    void RebuildOnNotify() {
        hub.reset();  // its end resets the hub
        // A plain assignment would build the new hub first and destroy the old one afterwards, and
        // the old one's end would then undo the new registration. A new hub also starts with an
        // empty trace.
        hub = std::make_unique<RecordingHub>();
        hub->onNotify = [this](int id) {
            if (id == 45) table->BuildCallGraph(false);
        };
    }
    QAbstractItemModel& Rows() { return *dialog->List()->model(); }
    QString Cell(int row, int column) { return Rows().index(row, column).data().toString(); }

    std::unique_ptr<BoxAnswers> boxes;
    std::unique_ptr<RecordingHub> hub;
    std::unique_ptr<CDeleteNodeListDlg> dialog;
    std::vector<int> shownViews;
};

TEST_F(ExclusionDialog, RowsAreGreyExactlyForExcludedEntries) {
    Open("x86_64/c-O0.elf");
    table->BuildCallGraph(false);
    OpenDialog(ZEP_MODE_ANALYZE);
    const std::uint64_t helper = FunctionKey(0, "leaf_add"), main = FunctionKey(0, "main");
    AddDeleteNodeItems({{main, FunctionNode(0, "main")}, {helper, FunctionNode(0, "leaf_add")}}, nullptr, table.get());
    DeleteNodeList& list = TheDeleteNodeList();
    // A row is grey only when both hold: the list is applied and the entry is marked. Here
    // leaf_add gets the mark and main does not, so one picture shows both colours.
    list.applied = true;
    list.entries[helper].flag = 1;
    // The entries were changed behind the dialog's back, so its model has to be told to read the
    // list again.
    dialog->Model()->Refresh();
    dialog->List()->resizeColumnsToContents();
    ASSERT_EQ(Rows().rowCount(), 2);
    EXPECT_EQ(Rows().columnCount(), 2);
    EXPECT_EQ(Rows().headerData(0, Qt::Horizontal).toString(), QStringLiteral("メソッド名/フィールド名"));
    EXPECT_EQ(Rows().headerData(1, Qt::Horizontal).toString(), QStringLiteral("クラス"));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("main"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("leaf_add"));
    EXPECT_EQ(Rows().index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(Rows().index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0xC0, 0xC0));

    // The picture: the excluded row's text in light grey, the other in black.
    QCoreApplication::processEvents();
    const QImage picture = dialog->grab().toImage();
    picture.save(PictureFolder() + "/graph_dialogs_495.png");
    EXPECT_GT(ExpectGlyphsForTexts(dialog.get()), 50);
    QTableView* view = dialog->List();
    // visualRect answers in viewport coordinates while the picture covers the whole dialog, so
    // each cell must be moved by the viewport's place in it.
    const QPoint origin = view->viewport()->mapTo(dialog.get(), QPoint(0, 0));
    // The darkest pixel of the row's name cell: the text's colour where it is solid.
    auto darkest = [&](int row) {
        const QRect r = view->visualRect(Rows().index(row, 0)).translated(origin);
        // The search starts from white, so a cell without text yields white and fails the grey
        // check. The mask drops the alpha byte, which would otherwise spoil the comparison with
        // 0xC0C0C0.
        QRgb best = 0xFFFFFF;
        // The scan keeps off the cell's edges, where a grid line could be taken for text.
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x = r.left() + 2; x < r.right() - 1; ++x)
                if (qGray(picture.pixel(x, y)) < qGray(best)) best = picture.pixel(x, y) & 0xFFFFFF;
        return best;
    };
    // The grey must match exactly, because smoothing only makes glyph pixels lighter than the text
    // colour on a white ground. The black row gets some tolerance, as thin strokes may not reach
    // full black.
    EXPECT_EQ(darkest(1), QRgb(0xC0C0C0)) << "the excluded row is not drawn in light grey";
    EXPECT_LT(qGray(darkest(0)), 0x30) << "the other row is not drawn in the text colour";
}

TEST_F(ExclusionDialog, ComparisonShowsThreeColumnsInAWiderDialog) {
    Open("x86_64/cpp-O0.elf", "x86_64/cpp-O2.elf");
    OpenDialog(ZEP_MODE_ANALYZE);
    const int narrow = dialog->width();
    OpenDialog(ZEP_MODE_COMPARE);
    // The extra width is 300 pixels at 96 dpi and grows with the screen: 450 at 144 dpi. A
    // resolution below 96 counts as 96.
    EXPECT_EQ(dialog->width(), narrow + 300 * std::max(96, dialog->logicalDpiX()) / 96);
    EXPECT_EQ(Rows().columnCount(), 3);
    EXPECT_EQ(Rows().headerData(1, Qt::Horizontal).toString(), QStringLiteral("分析ファイル1 クラス"));
    EXPECT_EQ(Rows().headerData(2, Qt::Horizontal).toString(), QStringLiteral("分析ファイル2 クラス"));

    const QString area = QStringLiteral("geo::Shape::area() const"), rect = QStringLiteral("geo::Rect::area() const");
    const std::uint64_t onlyIn2 = FunctionNode(1, area);
    struct Case {
        const char* what;
        std::uint64_t key, node;
        DeleteNodeRowTexts texts;
    };
    // The texts depend on key and node together. When the node carries another name than the key,
    // as with main and the node of area, the whole row stays empty. A key that neither build knows
    // still shows its own name, without classes.
    const Case cases[] = {
        {"in both builds", FunctionKey(0, rect), FunctionNode(0, rect), {rect, "geo::Rect", "geo::Rect"}},
        {"build 2 only", FunctionKey(1, area), onlyIn2, {area, "", "geo::Shape"}},
        {"another name in build 2", FunctionKey(0, "main"), onlyIn2, {}},
        {"known to neither", Id("no_such_symbol_anywhere"), 0, {"no_such_symbol_anywhere", "", ""}},
        {"free function", FunctionKey(0, "main"), FunctionNode(0, "main"), {"main", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeleteNodeRowText(c.key, c.node, true), c.texts);
    }
    // The dialog shows them so: the third case an empty row.
    for (const Case& c : cases) AddDeleteNodeItems({{c.key, c.node}}, nullptr, nullptr);
    dialog->Model()->Refresh();
    ASSERT_EQ(Rows().rowCount(), 4);  // main twice is one key
    EXPECT_EQ(Cell(1, 2), QStringLiteral("geo::Shape"));
    // The third and fifth cases share the key of main, and an addition never replaces an existing
    // entry. The row therefore keeps the node from the third case, whose name does not match, and
    // stays empty although the fifth case brought the right node.
    EXPECT_EQ(Cell(2, 0), QString());
}

TEST_F(ExclusionDialog, ExecuteRefusesFocusNodesOfOpenPartialViews) {
    Open("x86_64/c-O0.elf");
    table->BuildCallGraph(false);
    OpenDialog(ZEP_MODE_ANALYZE);
    RebuildOnNotify();
    // The node ids are made up; this check compares name keys with the focus keys of the open
    // partial views.
    AddDeleteNodeItems({{Id("main"), 1}, {Id("leaf_add"), 2}, {Id("is_even"), 3}}, nullptr, table.get());
    theApp().m_mapPartialCallGraph[7] = {Id("leaf_add"), Id("not_listed")};
    theApp().m_mapPartialCallGraph[3] = {Id("main")};
    dialog->OnBnClickedOk();
    ASSERT_EQ(boxes->texts.size(), 1u);
    // The message names just the overlap: is_even is listed but is no view's focus, and
    // "not_listed" is a focus but not in the list. One warning covers both views, and the run does
    // not start.
    EXPECT_EQ(boxes->texts[0], QStringLiteral("\"main\" \"leaf_add\"\n") + LoadTermString(538));
    EXPECT_EQ(boxes->types[0], unsigned(ZEP_MB_OK | ZEP_MB_ICONWARNING));
    EXPECT_FALSE(TheDeleteNodeList().applied);
    EXPECT_TRUE(hub->Events().empty());
}

TEST_F(ExclusionDialog, ExecuteAndReleaseRebuildTheRealCallGraph) {
    Open("x86_64/c-O0.elf");
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    OpenDialog(ZEP_MODE_ANALYZE);
    RebuildOnNotify();
    // A called function: its node and every edge to it.
    CGraphNode* callee = Named("leaf_add");
    ASSERT_NE(callee, nullptr);
    const std::uint64_t key = callee->key;
    std::vector<std::uint64_t> callers;
    for (auto& [source, edges] : G().edges)
        if (edges->FindEdgeToNode(key)) callers.push_back(source);
    ASSERT_FALSE(callers.empty());
    // Taken before the run, so that the checks can show exactly one node going on Execute and the
    // same count coming back on Release.
    const std::size_t nodes = G().nodes.size();

    dialog->AddDeleteNodeList({{key, FunctionNode(0, "leaf_add")}});
    EXPECT_TRUE(dialog->Button(1)->isEnabled());
    EXPECT_TRUE(dialog->Button(1023)->isEnabled());
    // Button 1029 gets its state on activation: off while nothing is applied, and on after the run
    // further down. That is why OnActivate is called before each look at it.
    dialog->OnActivate();
    EXPECT_FALSE(dialog->Button(1029)->isEnabled());

    // Answers must be in place before the handler is called, since it asks its question and goes
    // on within the same call. No leaves the list unapplied and sends nothing.
    boxes->answers = {ZEP_IDNO};
    dialog->OnBnClickedOk();
    EXPECT_FALSE(TheDeleteNodeList().applied);
    EXPECT_TRUE(hub->Events().empty());

    boxes->answers = {ZEP_IDYES};
    dialog->OnBnClickedOk();
    EXPECT_EQ(boxes->texts.back(), LoadTermString(534));
    EXPECT_TRUE(TheDeleteNodeList().applied);
    EXPECT_EQ(hub->Trace(), (std::vector<std::string>{"F1304", "N45", "N72", "F1305", "P1160"}));
    // The hub rebuilt the graph on notification 45, so node pointers taken earlier may no longer
    // hold. From here on the lookups go by the saved keys.
    EXPECT_EQ(G().FindNode(key), nullptr);
    EXPECT_EQ(G().nodes.size(), nodes - 1);
    for (std::uint64_t source : callers) EXPECT_EQ(G().FindEdge(source, key), nullptr);
    EXPECT_EQ(shownViews, (std::vector<int>{ZEP_ID_VIEW_CALLGRAPH}));
    EXPECT_EQ(Rows().index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0xC0, 0xC0));
    dialog->OnActivate();
    EXPECT_TRUE(dialog->Button(1029)->isEnabled());

    // Release: No stops; with an empty backup 545 is not asked.
    boxes->answers = {ZEP_IDNO};
    dialog->OnBnClickedButtonRelease();
    EXPECT_TRUE(TheDeleteNodeList().applied);
    // The Release handler asks a second question, 545, when the hidden-node backup holds
    // something. Emptying it here makes 535 the only question, which the count of asked + 1 then
    // proves.
    ClearHiddenNodeBackup();
    const std::size_t asked = boxes->texts.size();
    boxes->answers = {ZEP_IDYES};
    RebuildOnNotify();
    dialog->OnBnClickedButtonRelease();
    ASSERT_EQ(boxes->texts.size(), asked + 1);
    EXPECT_EQ(boxes->texts.back(), LoadTermString(535));
    EXPECT_FALSE(dialog->ReapplyFlag());
    EXPECT_FALSE(TheDeleteNodeList().applied);
    EXPECT_EQ(hub->Trace(), (std::vector<std::string>{"F1304", "N45", "N72", "F1305", "P1160", "N62", "N63"}));
    const std::vector<HubEvent> events = hub->Events();
    // The first five events are the run's own, the same as for Execute. Indexes 5 and 6 are 62 and
    // 63, which the dialog sends itself on the GUI thread once the run is over.
    for (std::size_t i = 5; i < events.size(); ++i) {
        EXPECT_TRUE(events[i].onGui);
        EXPECT_EQ(events[i].flag, 0);
        EXPECT_EQ(events[i].target, -1);
    }
    ASSERT_NE(G().FindNode(key), nullptr);
    EXPECT_EQ(G().nodes.size(), nodes);
    for (std::uint64_t source : callers) EXPECT_NE(G().FindEdge(source, key), nullptr);
}

TEST_F(ExclusionDialog, ReleaseAsksToReapplyOnlyWithABackup) {
    Open("x86_64/c-O0.elf");
    table->BuildCallGraph(false);
    OpenDialog(ZEP_MODE_ANALYZE);
    RebuildOnNotify();
    // Set by hand in place of an Execute run; the list itself is empty, as this test is only about
    // the hidden marks.
    TheDeleteNodeList().applied = true;
    Named("main")->flags |= CGraphNode::kHidden;
    // With false the marks stay on the nodes while their keys are saved. The rebuild on 45 makes
    // the graph anew, so the backup is what brings the mark of main back.
    BackupHiddenNodes(false, TheGraphDialogFrame().scope());
    // The first Yes confirms the release (535), the second agrees to apply the hidden marks again
    // (545).
    boxes->answers = {ZEP_IDYES, ZEP_IDYES};
    dialog->OnBnClickedButtonRelease();
    ASSERT_EQ(boxes->texts.size(), 2u);
    EXPECT_EQ(boxes->texts[1], LoadTermString(545));
    EXPECT_TRUE(dialog->ReapplyFlag());
    // The rebuilt graph gets its hidden mark back, and the backup is spent.
    EXPECT_TRUE(Named("main")->flags & CGraphNode::kHidden);
    EXPECT_TRUE(TheHiddenNodeBackup().empty());
}

TEST_F(ExclusionDialog, BulkAdditionTakesHiddenNodesAndWholeClasses) {
    Open("x86_64/cpp-O0.elf");
    table->BuildCallGraph(false);
    table->BuildClassGraph();
    OpenDialog(ZEP_MODE_ANALYZE);

    // Nothing hidden anywhere: 537 and nothing added.
    dialog->OnBnClickedAddFromHidelist();
    ASSERT_EQ(boxes->texts.size(), 1u);
    EXPECT_EQ(boxes->texts[0], LoadTermString(537));
    EXPECT_TRUE(TheDeleteNodeList().displayOrder.empty());

    // A hidden class of the class graph and a hidden function of the call graph.
    CGraphNode* rect = nullptr;
    for (auto& [k, n] : table->ClassGraph()->nodes)
        if (NameIdText(n->nameId) == QStringLiteral("geo::Rect")) rect = n.get();
    ASSERT_NE(rect, nullptr);
    rect->flags |= CGraphNode::kHidden;
    CGraphNode* main = Named("main");
    main->flags |= CGraphNode::kHidden;
    CGraphAttribute* members = table->getGraphAttributeNodeInClass(rect->key);
    ASSERT_NE(members, nullptr);
    // A hidden class stands for its member functions: their keys are expected in the list, the key
    // of the class itself is not. The hidden function main counts as itself.
    std::set<std::uint64_t> expected{main->key};
    for (auto& [k, n] : members->nodes) expected.insert(n->key);
    // More than two keys means that the class brings at least two members, so taking only one of
    // them could not pass.
    ASSERT_GT(expected.size(), 2u);

    WhenModal<CHideNodeReapplyConfDlg>([](CHideNodeReapplyConfDlg& d) {
        EXPECT_EQ(d.List()->topLevelItemCount(), 2);
        d.OnBnClickedSelectAll();
        d.OnOK();
    });
    dialog->OnBnClickedAddFromHidelist();
    const std::vector<std::uint64_t>& order = TheDeleteNodeList().displayOrder;
    // Compared as sets, since the order of the additions is not part of this test. The row count
    // that follows would expose a key listed twice.
    EXPECT_EQ(std::set<std::uint64_t>(order.begin(), order.end()), expected);
    EXPECT_EQ(Rows().rowCount(), int(expected.size()));
    // Marks stay as they were.
    EXPECT_TRUE(rect->flags & CGraphNode::kHidden);
}

TEST_F(ExclusionDialog, CsvFieldsRoundTripAndQuoteAsRfc4180) {
    struct Case {
        QStringList fields;
        QString line;
    };
    // The third case is the hard one. Its inner quotes are doubled, which leaves a quote, comma,
    // quote sequence in the middle of a field, and a splitter that cut at each such sequence would
    // tear the field apart.
    const Case cases[] = {
        {{"main", ""}, R"("main","")"},
        {{"a\"b", "K"}, R"("a""b","K")"},
        {{"x\",\"y", "K", "L"}, R"("x"",""y","K","L")"},
        {{"operator,(int)", "名前空間::クラス"}, R"x("operator,(int)","名前空間::クラス")x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatQuotedCsvLine(c.fields), c.line);
        EXPECT_EQ(SplitQuotedCsvLine(c.line), c.fields) << c.line.toStdString();
    }
    // An empty line has no fields at all, not one empty field. Fields without quotes are accepted
    // on reading, though writing quotes each one.
    EXPECT_TRUE(SplitQuotedCsvLine(QString()).isEmpty());
    EXPECT_EQ(SplitQuotedCsvLine(R"("a",b)"), (QStringList{"a", "b"}));
    // CP932 with CR LF; what the code page cannot hold is "?", the line stays.
    EXPECT_EQ(CsvLinesToFileBytes({R"("main","")", "\"\u00e9\""}), std::string("\"main\",\"\"\r\n\"?\"\r\n"));
    const std::string japanese = CsvLinesToFileBytes({"\"クラス\""});
    // The exact bytes are checked besides the round trip, because the same mistake in writing and
    // reading would cancel out. The closing CR LF must not come back as an extra empty line.
    EXPECT_EQ(japanese, std::string("\"\x83\x4e\x83\x89\x83\x58\"\r\n"));
    EXPECT_EQ(FileBytesToCsvLines(japanese), QStringList{"\"クラス\""});
}

TEST_F(ExclusionDialog, ExportThenImportGivesTheSameListInBothModes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("DeleteNodeList.csv");
    for (int mode : {int(ZEP_MODE_ANALYZE), int(ZEP_MODE_COMPARE)}) {
        SCOPED_TRACE(mode);
        // The list outlives the dialog, so the second round would otherwise start with the entries
        // of the first.
        TheDeleteNodeList().Clear();
        if (mode == ZEP_MODE_COMPARE)
            Open("x86_64/cpp-O0.elf", "x86_64/cpp-O2.elf");
        else
            Open("x86_64/cpp-O0.elf");
        OpenDialog(mode);
        const QString rect = QStringLiteral("geo::Rect::area() const");
        AddDeleteNodeItems({{FunctionKey(0, "main"), FunctionNode(0, "main")}, {FunctionKey(0, rect), FunctionNode(0, rect)}},
                           nullptr, nullptr);
        dialog->Model()->Refresh();
        WhenModal<CListOutFileSelectDlg>([&](CListOutFileSelectDlg& d) {
            EXPECT_TRUE(d.FileEdit()->text().startsWith(QStringLiteral("DeleteNodeList")));
            d.FileEdit()->setText(QStringLiteral("DeleteNodeList.csv"));
            d.FolderBox()->setEditText(dir.path());
            d.OnClickedOK();
        });
        dialog->OnBnClickedButtonExport();
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link. They are empty for a missing file, and opening it next catches that case.
        ASSERT_EQ(QFileInfo(dialog->FilePath()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const QByteArray expected = mode == ZEP_MODE_COMPARE
                                        ? "\"main\",\"\",\"\"\r\n\"geo::Rect::area() const\",\"geo::Rect\",\"geo::Rect\"\r\n"
                                        : "\"main\",\"\"\r\n\"geo::Rect::area() const\",\"geo::Rect\"\r\n";
        EXPECT_EQ(bytes, expected);

        // Back in: the same list, the class standing for the qualifier.
        const std::vector<std::uint64_t> before = TheDeleteNodeList().displayOrder;
        TheDeleteNodeList().Clear();
        dialog->Model()->Refresh();
        WhenModal<QFileDialog>([&](QFileDialog& d) { ChooseFile(d, path); });
        dialog->OnBnClickedButtonImport();
        EXPECT_EQ(dialog->FilePath(), path);
        // Equal order means that each name and class led back to the same key, in the order of the
        // file's lines.
        EXPECT_EQ(TheDeleteNodeList().displayOrder, before);
        EXPECT_EQ(Rows().rowCount(), 2);
        // The table was built over the two programs, so it goes before they are closed. The next
        // round then opens its builds afresh.
        table.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
    }
}

TEST_F(ExclusionDialog, ImportLooksNamesUpBySourceThenByNameAndSkipsTheUnknown) {
    // Build 1 is the C program and build 2 the C++ one, so leaf_add and the geo functions show
    // which build a line was looked up in.
    Open("x86_64/c-O0.elf", "x86_64/cpp-O0.elf");
    OpenDialog(ZEP_MODE_COMPARE);
    // The source of leaf_add in build 1, as the library names it.
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    ZpSymNode node;
    ASSERT_TRUE(b1.GetDSymbolNode("leaf_add", nullptr, nullptr, node, false, false));
    std::uint64_t source = 0;
    b1.GetDSrcId(node.m_Id, source, false);
    ZpSymNode sourceNode;
    ASSERT_TRUE(b1.GetSymNodeById(source, sourceNode));
    const QString sourceName = NameIdText(sourceNode.nameId);
    ASSERT_FALSE(sourceName.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two of the seven lines survive, the first and the fourth. The circle line has only two
    // fields, so build 2 is not searched. The line for main names an existing function, but
    // "nowhere" matches neither a source nor a class, and the name alone is not enough.
    const QStringList lines{
        FormatQuotedCsvLine({"leaf_add", sourceName.toUpper()}),  // by name, source in another case
        FormatQuotedCsvLine({"no_such_function", "x"}),              // unknown: skipped
        FormatQuotedCsvLine({"geo::Rect::area() const", "", "nowhere"}),  // build 2, wrong qualifier
        FormatQuotedCsvLine({"geo::Rect::area() const", "", "geo::Rect"}),  // build 2 by its class
        FormatQuotedCsvLine({"geo::Circle::area() const", "geo::Circle"}),   // two fields: build 1 only
        FormatQuotedCsvLine({"main", "nowhere"}),
        "\"only one field\"",
    };
    const std::string bytes = CsvLinesToFileBytes(lines);
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();
    WhenModal<QFileDialog>([&](QFileDialog& d) { ChooseFile(d, path); });
    dialog->OnBnClickedButtonImport();
    const std::uint64_t rectArea = FunctionKey(1, "geo::Rect::area() const");
    EXPECT_EQ(TheDeleteNodeList().displayOrder, (std::vector<std::uint64_t>{node.nameId, rectArea}));
    // Each entry carries the node id of the build in which its line was found: build 1 for
    // leaf_add, build 2 for the rectangle's area.
    EXPECT_EQ(TheDeleteNodeList().entries[node.nameId].nodeId, node.m_Id);
    EXPECT_EQ(TheDeleteNodeList().entries[rectArea].nodeId, FunctionNode(1, "geo::Rect::area() const"));
    // Skipped lines are passed over without a message.
    EXPECT_TRUE(boxes->texts.empty());

    // A file gone by the time it is read: 61333 and nothing changes.
    // The path is chosen while the file exists; it is gone when read.
    WhenModal<QFileDialog>([&](QFileDialog& d) {
        ChooseFile(d, path);
        // The file may go only after the dialog has closed. If the first accept did not take, the
        // action runs again on the next tick and needs the file to be still there. The import
        // reads it only after this action has returned.
        if (!d.isVisible()) QFile::remove(path);
    });
    const std::vector<std::uint64_t> before = TheDeleteNodeList().displayOrder;
    dialog->OnBnClickedButtonImport();
    ASSERT_EQ(boxes->texts.size(), 1u);
    EXPECT_EQ(boxes->texts[0], LoadTermString(61333));
    EXPECT_EQ(TheDeleteNodeList().displayOrder, before);
}

}  // namespace
