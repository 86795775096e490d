#include <gtest/gtest.h>

#include <QApplication>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "app/tests/support/glyphs.h"
#include "core/zep_payload.h"
#include "controls/progress_dialog.h"
#include "metrics_fixture.h"
#include "views/metrics/metrics_base_view.h"

namespace {

using namespace metricstest;

class MetricsWindow : public MetricsTest {
protected:
    void TearDown() override {
        window.reset();
        MetricsTest::TearDown();
    }
    metrics_base_view& MakeWindow(bool activate = true) {
        window = std::make_unique<metrics_base_view>();
        window->resize(1000, 600);
        if (activate) window->OnActivateFrame();
        return *window;
    }
    void Send(int id, std::any payload) { window->OnZEPNotify(ZEPNotifyID(id), payload); }
    std::unique_ptr<metrics_base_view> window;
};

TEST(MetricsFrame, ColumnWidths) {
    for (auto [cx, a, b] : {std::tuple{1000, 400, 600}, {1003, 400, 603}, {9, 2, 7}, {0, 0, 0}})
        EXPECT_EQ(MetricsFrameColumns(cx), std::make_pair(a, b)) << cx;
}

TEST_F(MetricsWindow, NotificationsGoToThePanesAsTheirFiltersSay) {
    OpenCs(true);
    MakeWindow(false);
    // Before the first activation everything but 49 is dropped.
    Send(47, RowsPayload());
    Send(1, std::any());
    Send(2, std::any());
    EXPECT_EQ(window->Frame(), nullptr);
    window->OnActivateFrame();
    MetricsFrm& f = *window->Frame();
    EXPECT_EQ(f.ClassTree()->Control().Send(TVM_GETNEXTITEM, 0, 0), 0);

    // 47 reaches all three, then the tab's tree shows its caret item.
    Send(47, RowsPayload());
    EXPECT_TRUE(f.DetailList()->ColumnsBuilt());
    EXPECT_NE(ItemNamed(*f.ClassTree(), "Classes.Model", 6), 0u);
    EXPECT_EQ(f.FileTree()->SearchOrder().size(), 1u);  // the C# reader names no declaring sources
    QApplication::processEvents();
    EXPECT_EQ(f.DetailList()->Content().rows.size(), 27u);

    // 10 only to the tree on the visible tab.
    ZepDeliver<ZEP_NOTIFY_FIND>(*window, findParam{QStringLiteral("Café"), false, true, false, false});
    const auto caret = [&](metrics_file_tree_view& t) {
        return HTREEITEM(t.Control().Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    };
    EXPECT_EQ(caret(*f.ClassTree()), ItemNamed(*f.ClassTree(), "Classes.Café", 6));
    EXPECT_EQ(caret(*f.FileTree()), f.FileTree()->ProjectItem());

    // 0 only to the panes that registered a changed key: (176, 180) is not
    // the detail list's, (182) is.
    f.ClassTree()->ShowItemDetail(ItemNamed(*f.ClassTree(), "Classes.Model", 6), false);
    Send(0, ZepOptionKeyList{opt::kCompareDisassembly});
    EXPECT_NE(f.DetailList()->Control().Send(TVM_GETNEXTITEM, 0, 0), 0);
    Send(0, ZepOptionKeyList{opt::kListColours});
    EXPECT_EQ(f.DetailList()->Control().Send(TVM_GETNEXTITEM, 0, 0), 0);

    std::any wrong = 5;
    for (int id : {10, 47, 49, 73})
        EXPECT_THROW(window->OnZEPNotify(ZEPNotifyID(id), wrong), std::bad_any_cast) << id;
}

TEST_F(MetricsWindow, SourceTabNeedsBuildOnesSourceRoot) {
    OpenCs(false);
    MakeWindow();
    QTabWidget& tabs = *window->Frame()->Tabs();
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("クラス"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("ソース"));
    std::vector<QString> boxes;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        boxes.push_back(text);
        return 1;
    });
    // Refused, with the reason said; with a root the tab stays, silently.
    tabs.setCurrentIndex(1);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("分析ファイル1のソースファイルのルートフォルダが存在しません")});
    ProjectManager::Instance().SetOptionForTest(opt::kSourceRoot1, QStringLiteral("/classes"));
    tabs.setCurrentIndex(1);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(boxes.size(), 1u);
    SetMessageBoxHook({});
}

TEST_F(MetricsWindow, PictureOfTheWindowOnBothBuilds) {
    OpenCs(true);
    MakeWindow();
    window->resize(1000, 640);
    Send(47, RowsPayload());
    MetricsFrm& f = *window->Frame();
    metrics_class_tree_view& tree = *f.ClassTree();
    // An excluded method: Draft's constructor.
    const HTREEITEM excluded = ItemNamed(tree, "Classes.Draft::.ctor()");
    DeleteNodeEntry& e = TheDeleteNodeList().FindOrAdd(tree.RecordOf(excluded, 0)->nameId);
    e.nodeId = tree.RecordOf(excluded, 0)->nodeId;
    e.flag = 1;
    TheDeleteNodeList().applied = true;
    const HTREEITEM model = ItemNamed(tree, "Classes.Model", 6);
    tree.Control().SelectItem(model);
    QApplication::processEvents();
    EXPECT_EQ(f.DetailList()->Content().name, u"Classes.Model");
    window->show();
    QApplication::processEvents();
    window->grab();
    QApplication::processEvents();
    const QImage picture = window->grab().toImage();
    ASSERT_TRUE(picture.save(listtest::OutputFolder() + "/metrics_window.png"));

    // The tree pane takes 40 % of the width.
    const QList<int> sizes = f.Splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.4, 0.02);
    // The detail headers and the methods row with both values.
    auto* header = f.DetailList()->Control().Widget();
    ASSERT_NE(header, nullptr);
    shown = f.DetailList();
    EXPECT_EQ(DetailValue("メソッド数", 1), "4");
    EXPECT_EQ(DetailValue("メソッド数", 2), "3");
    for (const char* t : {"分析ファイル1", "分析ファイル2", "メソッド数", "Model", "OnSavedCount"})
        EXPECT_TRUE(apptest::DrawsWithoutNotdef(QString::fromUtf8(t), header->font())) << t;
    // The added handler in the added colour, the excluded method on grey.
    auto& c = tree.Control();
    const HTREEITEM added = ItemNamed(tree, "Classes.Listener::OnSavedCount(object, System.EventArgs)");
    auto cellIn = [&](HTREEITEM item) {
        RECT r;
        r.left = std::int32_t(item);
        c.Send(TVM_GETITEMRECT, 1, &r);
        const QPoint origin = c.Widget()->viewport()->mapTo(window.get(), QPoint(0, 0));
        return QRect(r.left, r.top, std::max(r.right - r.left, 1), r.bottom - r.top).translated(origin);
    };
    auto count = [&](const QRect& area, auto pred) {
        int n = 0;
        for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), picture.height() - 1); ++y)
            for (int x = std::max(area.left(), 0); x <= std::min(area.right(), picture.width() - 1); ++x)
                if (pred(picture.pixel(x, y))) ++n;
        return n;
    };
    const QRect addedCell = cellIn(added);
    EXPECT_GT(count(addedCell, [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }), 10)
        << addedCell.x() << "," << addedCell.y();
    const QRect excludedCell = cellIn(excluded);
    EXPECT_GT(count(excludedCell, [](QRgb p) { return p == qRgb(192, 192, 192); }), 50)
        << excludedCell.x() << "," << excludedCell.y();
    // Model (changed in build 2) in the changed colour, its unchanged Save()
    // in the unchanged one.
    EXPECT_GT(
        count(cellIn(model),
              [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 110 && qGreen(p) < 190 && qBlue(p) < 90; }),
        10);
    EXPECT_GT(count(cellIn(ItemNamed(tree, "Classes.Model::Save()")), [](QRgb p) { return qGray(p) < 100; }),
              20);
}

// ---- the report ----

TEST_F(MetricsWindow, ReportOfTheCSharpBuildsWritesTheFolder) {
    OpenCs(true);
    MakeWindow();
    Send(47, RowsPayload());
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Quarrin_MetricsReport");
    Send(49, folder);
    EXPECT_TRUE(questions.empty());
    const std::vector<std::string> files = Files(folder.toStdString());
    std::set<std::string> fixed = {
        "Quarrin_Metrics.html",  "css/tree_menu.css",      "css/detail_table.css",
        "img/treeIcons.png",     "pages/_mainMenu.html",   "pages/_title.html",
        "pages/MetricsAll.html", "pages/_class_tree.html", "pages/_file_tree.html"};
    std::size_t itemPages = 0;
    for (const std::string& f : files) {
        if (fixed.erase(f)) continue;
        EXPECT_EQ(f.rfind("pages/", 0), 0u) << f;
        EXPECT_EQ(f.substr(f.size() - 5), ".html") << f;
        ++itemPages;
    }
    EXPECT_TRUE(fixed.empty());
    // One page per item of the class tree (the source tree has none here).
    EXPECT_EQ(itemPages, window->Frame()->ClassTree()->SearchOrder().size() - 1);
    EXPECT_TRUE(std::filesystem::exists(folder.toStdString() + "/pages/Classes.Café.html"));
    QImage icons(folder + QStringLiteral("/img/treeIcons.png"));
    EXPECT_EQ(icons.size(), QSize(16, 512));
    EXPECT_TRUE(icons.hasAlphaChannel());
    // The frameset names the menu page as it is written.
    std::ifstream in(folder.toStdString() + "/Quarrin_Metrics.html", std::ios::binary);
    std::stringstream frameset;
    frameset << in.rdbuf();
    EXPECT_NE(frameset.str().find("src=\"./pages/_mainMenu.html\""), std::string::npos);

    // Again into the same folder: new item names, MetricsAll.html overwritten.
    Send(49, folder);
    EXPECT_TRUE(std::filesystem::exists(folder.toStdString() + "/pages/Classes.Café(1).html"));
    EXPECT_EQ(Files(folder.toStdString()).size(), files.size() + itemPages);
}

TEST_F(MetricsWindow, ReportFailuresAndAStopEndAsTheDialogSays) {
    OpenCs(false);
    QTemporaryDir dir;
    // Before the first activation: no detail list, a failed report.
    MakeWindow(false);
    EXPECT_EQ(window->SaveReport(dir.path() + QStringLiteral("/early")), 3);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.back(), QStringLiteral("ファイル出力エラーが発生しました"));
    questions.clear();
    // A missing parent folder: 61257, then 369.
    window->OnActivateFrame();
    EXPECT_EQ(window->SaveReport(dir.path() + QStringLiteral("/no/such/report")), 3);
    EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("レポートが作成できませんでした。"),
                                               QStringLiteral("ファイル出力エラーが発生しました")}));
    EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/no"));
    questions.clear();
    // A static file that cannot be written: a failure, not a success.
    const std::string blocked = dir.path().toStdString() + "/blocked";
    std::filesystem::create_directories(blocked + "/css/tree_menu.css");  // a folder where the file goes
    EXPECT_EQ(window->SaveReport(QString::fromStdString(blocked)), 3);
    EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("ファイル出力エラーが発生しました")}));
    EXPECT_FALSE(std::filesystem::exists(blocked + "/pages/MetricsAll.html"));
    questions.clear();
    // A stop: no file, no message (the folder of the last request).
    const std::string stopped = dir.path().toStdString() + "/stopped";
    ASSERT_EQ(window->SaveReport(QString::fromStdString(stopped)), 1);
    std::filesystem::remove_all(stopped);
    questions.clear();
    ZepEvent stop;
    stop.SetEvent();
    ProgressThreadContext context;
    context.stopEvent = &stop;
    EXPECT_EQ(window->ThreadEntry_MetricsReport(&context), 1);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(std::filesystem::exists(stopped));
    // Stopped in the middle of the static copy (after its second file): no
    // project page, no message.
    MetricsReportContext midway;
    int checks = 0;
    midway.stopped = [&] { return ++checks > 2; };
    EXPECT_EQ(window->WriteReportFolder(midway, nullptr), 1);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(Files(stopped), (std::vector<std::string>{"Quarrin_Metrics.html", "pages/_mainMenu.html"}));
}

}  // namespace
