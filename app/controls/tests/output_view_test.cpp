/*
 * Feeds an output_view with messages, option updates and searches, then reads the result back from
 * the QTreeWidget behind Tree() and the root list behind Lines(). Msg and Find build the payloads,
 * and SetLimit sets the line limit through a reader that is installed only for one update. Some
 * cases need the view on screen, because pictures, scrolling and mouse positions depend on a
 * laid-out window. A line sent from a worker thread appears only once the GUI thread processes
 * events, which is what Pump is for.
 */
#include "views/output/output_view.h"
#include "core/zep_payload.h"

#include "core/zep_output.h"
#include "core/zep_subject.h"

#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QImage>
#include <QMenu>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/tests/support/glyphs.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Details keep their order and become a chain under the message: the first is a child of the root,
// the second a child of the first. The default level 3 maps to the information picture.
OutPutMessageParam Msg(const QString& text, std::vector<QString> details = {}, int level = 3) {
    OutPutMessageParam m;
    m.text = text;
    m.details = std::move(details);
    m.level = level;
    return m;
}

// The option reader is set by a free function and shared by all views, so it is in place only
// while the update is delivered. The view has to read its limit during that call and keep it for
// later messages.
void SetLimit(output_view& view, const QString& option) {
    SetOutputViewOptionReader([option](unsigned g, unsigned i, unsigned s) {
        // Any other key gets a null string, so an update reads no value but the limit from here.
        return g == 9013 && i == 9014 && s == 0 ? option : QString();
    });
    ZepDeliver<ZEP_NOTIFY_OPTION_UPDATE>(view, ZEPNotify_OptionUpdateParam{});
    // Puts an empty reader back, so that a view made later does not pick up this value.
    SetOutputViewOptionReader({});
}

// Counts items at every depth, where topLevelItemCount() sees roots only: a root "a" with the
// chain a1, a2 and a root "b" give 4.
int TotalLines(QTreeWidget* tree) {
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) ++n;
    return n;
}

TEST(OutputView, LineLimitFromTheOption) {
    struct Row {
        QString option;
        int messages;
        // "0" and the unreadable "x" both leave just the newest message, "-1" drops nothing, and
        // "3" keeps the last three of five.
        int roots;
    } rows[] = {{"0", 3, 1}, {"x", 3, 1}, {"-1", 50, 50}, {"3", 5, 3}};
    for (const Row& r : rows) {
        // A new view for each row, so that no line or limit carries over from the row before.
        output_view view;
        SetLimit(view, r.option);
        EXPECT_TRUE(view.DispCompleted);
        for (int i = 0; i < r.messages; ++i) view.AddOutputMessage(Msg(QString::number(i)));
        EXPECT_EQ(view.Tree()->topLevelItemCount(), r.roots) << r.option.toStdString();
        // The last root has to be the newest message: with limit 3 and messages 0 to 4 the roots
        // are 2, 3, 4, and root 2 reads "4".
        EXPECT_EQ(view.Tree()->topLevelItem(r.roots - 1)->text(0), QString::number(r.messages - 1));
        // Lines() has to lose its entries together with the tree, or it would hold pointers to
        // removed items.
        EXPECT_EQ(int(view.Lines().size()), r.roots);
    }
}

// The limit counts details too, but trimming takes a whole root. With limit 4, "a" with a1 and a2
// makes 3 lines and "b" makes 4, which still fits. "c" would make 5, so "a" goes with both details
// and two lines stay.
TEST(OutputView, OldestRootGoesWithItsDetailsAndDetailsChain) {
    output_view view;
    SetLimit(view, "4");
    view.AddOutputMessage(Msg("a", {"a1", "a2"}));
    QTreeWidgetItem* a = view.Tree()->topLevelItem(0);
    // Asserted, not just expected, because child(0) is null when there is no child and the next
    // line would dereference it.
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(a->child(0)->text(0), "a1");
    ASSERT_EQ(a->child(0)->childCount(), 1);
    EXPECT_EQ(a->child(0)->child(0)->text(0), "a2");
    // The current item is the deepest line just added, not its root. The search test below also
    // relies on the newest line being current.
    EXPECT_EQ(view.Tree()->currentItem()->text(0), "a2");
    view.AddOutputMessage(Msg("b"));
    EXPECT_EQ(TotalLines(view.Tree()), 4);
    // This removes the root that the pointer a refers to, so a must not be used from here on.
    view.AddOutputMessage(Msg("c"));
    EXPECT_EQ(view.Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(view.Tree()->topLevelItem(0)->text(0), "b");
    ASSERT_EQ(view.Lines().size(), 2u);
    EXPECT_EQ(view.Lines()[0]->text(0), "b");
}

TEST(OutputView, IconsByLevel) {
    // Levels 0 and 1 share the error picture 0, level 2 has the warning picture 1, and anything
    // else, negative values included, falls back to the information picture 2.
    const std::pair<int, int> rows[] = {{-1, 2}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 2}};
    for (auto [level, image] : rows) EXPECT_EQ(output_view::ImageOfLevel(level), image) << level;
    output_view view;
    view.AddOutputMessage(Msg("e", {}, 1));
    // The role holds the picture index, not the level: level 1 is stored as 0.
    EXPECT_EQ(view.Tree()->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), 0);
    // The view is not shown here, yet the item must already carry an icon that is not null. The
    // next test checks that this asks the style for nothing.
    EXPECT_FALSE(view.Tree()->topLevelItem(0)->icon(0).isNull());
}

// Counts the message pictures asked of the style.
class MessagePictureCount : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        // Relies on the message box pictures being neighbours in Qt's enum, from Information
        // through Warning and Critical to Question. Other icons, such as those for scroll bars or
        // dialogs, are passed on uncounted.
        if (icon >= SP_MessageBoxInformation && icon <= SP_MessageBoxQuestion) ++asked;
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    // Mutable because standardIcon is const in QStyle and still has to count.
    mutable int asked = 0;
};

TEST(OutputView, AnUnshownPaneTakesItsPicturesAndScrollsAtItsFirstShow) {
    // The name is kept because setStyle deletes the style in use, so the old one can only be
    // created again, not put back.
    const QString before = QApplication::style()->name();
    auto* style = new MessagePictureCount(QStyleFactory::create(before));
    // The application now owns the style. The pointer stays good until the next setStyle call at
    // the end of the test.
    QApplication::setStyle(style);
    {
        // The inner block destroys the view before the counting style is replaced and deleted.
        output_view view;
        view.resize(200, 60);
        // 30 messages with one detail each cannot fit in 60 pixels, so there is something to
        // scroll. The level i % 4 gives the first four roots the levels 0 to 3, which the loop
        // below compares.
        for (int i = 0; i < 30; ++i) view.AddOutputMessage(Msg(QString::number(i), {"d"}, i % 4));
        EXPECT_EQ(style->asked, 0);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Lets work that was queued by the show finish before the scroll bar is read.
        QCoreApplication::processEvents();
        QTreeWidget* tree = view.Tree();
        EXPECT_GT(style->asked, 0);
        EXPECT_GT(tree->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(tree->verticalScrollBar()->value(), tree->verticalScrollBar()->maximum());
        // Indexed by the picture number from ImageOfLevel: level 3 gives 2, the information
        // picture.
        const QStyle::StandardPixmap kinds[3] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning,
                                                 QStyle::SP_MessageBoxInformation};
        for (int i = 0; i < 4; ++i) {
            QTreeWidgetItem* line = tree->topLevelItem(i)->child(0);
            const int image = output_view::ImageOfLevel(i);
            // QIcon has no comparison, so both icons are drawn at 16 pixels and the images
            // compared. The line checked is the detail, which must have the same picture as its
            // root.
            EXPECT_EQ(line->icon(0).pixmap(16).toImage(), style->standardIcon(kinds[image], nullptr, nullptr).pixmap(16).toImage()) << i;
        }
        // Once shown, a new line scrolls at once.
        view.AddOutputMessage(Msg("last"));
        EXPECT_EQ(tree->verticalScrollBar()->value(), tree->verticalScrollBar()->maximum());
    }
    // Deletes the counting style, so style must not be used after this.
    QApplication::setStyle(QStyleFactory::create(before));
}

// Without wildcards the text may stand anywhere in a line. With wildcards it has to match the
// whole line.
findParam Find(const QString& text, bool down, bool wild = false, bool matchCase = true) {
    findParam f;
    f.text = text;
    f.searchDown = down;
    f.useWildcards = wild;
    f.matchCase = matchCase;
    return f;
}

TEST(OutputView, FindWalksWithoutWrapping) {
    output_view view;
    for (const char* t : {"ab", "xaby", "abc", "zz"}) view.AddOutputMessage(Msg(t));
    QTreeWidget* tree = view.Tree();
    // Downwards from the last line finds nothing.
    EXPECT_EQ(tree->currentItem()->text(0), "zz");
    std::any p = Find("ab", true);
    // OnZEPNotify takes the payload wrapped in a std::any. The loop below sends the same kind of
    // request through the typed ZepDeliver.
    view.OnZEPNotify(ZEP_NOTIFY_FIND, p);
    EXPECT_EQ(tree->currentItem()->text(0), "zz");
    // Upwards from the first finds nothing.
    tree->setCurrentItem(tree->topLevelItem(0));
    p = Find("zz", false);
    view.OnZEPNotify(ZEP_NOTIFY_FIND, p);
    EXPECT_EQ(tree->currentItem()->text(0), "ab");

    // Each search starts on "ab", and that line is never a hit, because the search begins with the
    // next one. Plain "ab" then finds "xaby" and "abc", while as a wildcard it finds neither and
    // needs "*ab*" to do so.
    struct Row {
        findParam find;
        QStringList hits;
    } rows[] = {
        {Find("ab", true, true), {}},
        {Find("*ab*", true, true), {"xaby", "abc"}},
        {Find("ab", true, false), {"xaby", "abc"}},
        {Find("a?c", true, true), {"abc"}},
        {Find("ABC", true, false, false), {"abc"}},
        {Find("ABC", true, false, true), {}},
    };
    for (const Row& r : rows) {
        tree->setCurrentItem(tree->topLevelItem(0));
        QStringList hits;
        // A search without a hit leaves the current item as it is, and that ends the loop. If the
        // search wrapped, two hits would follow each other for ever.
        for (;;) {
            QTreeWidgetItem* before = tree->currentItem();
            ZepDeliver<ZEP_NOTIFY_FIND>(view, r.find);
            if (tree->currentItem() == before) break;
            hits << tree->currentItem()->text(0);
        }
        EXPECT_EQ(hits, r.hits) << r.find.text.toStdString();
    }
    // With wildcards a bare text matches only itself: found upwards from "abc".
    tree->setCurrentItem(tree->topLevelItem(2));
    // Going up from "abc", the search has to pass over "xaby", which contains "ab" but is not
    // equal to it.
    p = Find("ab", false, true);
    view.OnZEPNotify(ZEP_NOTIFY_FIND, p);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
}

TEST(OutputView, RightClickOnEmptySpaceKeepsSelectionAndClears) {
    output_view view;
    view.resize(400, 300);
    // The clicks below need a shown window, so that the lines have positions in the viewport.
    view.show();
    view.AddOutputMessage(Msg("one"));
    view.AddOutputMessage(Msg("two"));
    QTreeWidget* tree = view.Tree();
    // Adding leaves "two" current, so the first line is chosen to make an unwanted change of
    // selection visible.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Two lines fill only the top of a 300 pixel view, so y = 250 lies below them.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(50, 250));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    QMenu* menu = view.LastContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* clear = menu->actions()[0];
    EXPECT_EQ(clear->text(), QStringLiteral("ログのクリア"));
    // The action carries its command number as data, so the number is checked apart from the
    // caption.
    EXPECT_EQ(clear->data().toUInt(), 32819u);
    menu->close();
    // Right-clicking a line selects it.
    const QRect second = tree->visualItemRect(tree->topLevelItem(1));
    // visualItemRect answers in viewport coordinates, the same ones mouseClick expects for this
    // widget.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, second.center());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    view.LastContextMenu()->close();
    // The menu object has to outlive its closing, since the action is triggered after close().
    view.LastContextMenu()->actions()[0]->trigger();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(view.Lines().empty());
}

TEST(OutputView, WrongPayloadIsLoggedAndIgnored) {
    output_view view;
    // A std::any holding the wrong type makes a plain any_cast throw. The view must not let that
    // reach its caller.
    std::any wrong = QString("not a message");
    EXPECT_NO_THROW(view.OnZEPNotify(ZEP_NOTIFY_OUTPUT_MESSAGE, wrong));
    EXPECT_NO_THROW(view.OnZEPNotify(ZEP_NOTIFY_FIND, wrong));
    ZepDeliver<ZEP_NOTIFY_OUTPUT_MESSAGE>(view, Msg("still works"));
    // One root shows both that the view still works and that the wrong payload added no line.
    EXPECT_EQ(view.Tree()->topLevelItemCount(), 1);
}

// Runs the event loop in slices of at most 10 ms until done() holds, and gives false after 20
// seconds, so a lost message fails the test and does not hang it. done() is asked before the
// deadline, so it is tried at least once.
bool Pump(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(OutputView, SendOutputMessageFromAWorkerLandsHere) {
    output_view view;
    std::thread worker([] {
        ZEPSymLibException e;
        e << ZpErrNo(-5);
        FormatExceptionMessage(e);
    });
    // Joined before any event is processed: sending must not wait for the GUI thread, or this
    // would block for ever. The line therefore comes in only with the Pump below.
    worker.join();
    ASSERT_TRUE(Pump([&] { return view.Tree()->topLevelItemCount() == 1; }));
    QTreeWidgetItem* root = view.Tree()->topLevelItem(0);
    EXPECT_TRUE(root->text(0).startsWith(QStringLiteral("[errinfo]\nErrNo. = -5\n ErrMsg = "))) << root->text(0).toStdString();
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_TRUE(root->child(0)->text(0).startsWith(QStringLiteral("[detail]\n")));
    EXPECT_EQ(root->data(0, Qt::UserRole + 1).toInt(), 0);  // level 1: error
}

TEST(OutputView, RendersJapaneseText) {
    output_view view;
    view.resize(480, 160);
    view.show();
    view.AddOutputMessage(Msg(QStringLiteral("ソースファイルの解析を終了しました")));
    view.AddOutputMessage(Msg(QStringLiteral("ソースコードの解析が中断されました"), {QStringLiteral("詳細: 関数 main")}, 2));
    view.AddOutputMessage(Msg(QStringLiteral("システムエラーを検出しました"), {}, 1));
    view.Tree()->expandAll();
    const QImage shot = view.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    // save() does not create folders, so the path is made first.
    QDir().mkpath(out);
    EXPECT_TRUE(shot.save(out + QStringLiteral("/output_view.png")));
    QSet<QRgb> colours;
    // Looks at every second pixel in both directions. A blank view has only a few colours, while
    // antialiased text and icons bring many.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << "the view rendered blank";
    // Every line, as the tree's font shapes it, has a glyph for each character.
    int lines = 0;
    bool sawJapanese = false;
    for (QTreeWidgetItemIterator it(view.Tree()); *it; ++it) {
        const QString text = (*it)->text(0);
        // Kana and kanji have codes above U+3000, so one such character shows that the text was
        // not lost or turned into something else.
        for (QChar ch : text) sawJapanese = sawJapanese || ch.unicode() >= 0x3000;
        const auto glyphs = apptest::GlyphIndexes(text, view.Tree()->font());
        EXPECT_FALSE(glyphs.empty()) << text.toStdString();
        // Glyph index 0 is what a font gives for a character it does not have.
        for (quint32 g : glyphs) EXPECT_NE(g, 0u) << "missing glyph in \"" << text.toStdString() << "\"";
        ++lines;
    }
    // Three messages and one detail.
    EXPECT_EQ(lines, 4);
    EXPECT_TRUE(sawJapanese);
}

}  // namespace
