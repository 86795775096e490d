/*
 * Sends comparison requests to the host view and checks what its frame then holds and paints:
 * hunks, row colours, failure texts, saved records, cursor and scroll positions. The fixture puts
 * a small script in front of diff that logs a line for each start, so a test can tell a new run
 * from a mere relayout, or prove that diff was never reached. It also catches message boxes, which
 * would otherwise wait for a user. Tests that look at pixels show the view first, grab it, and
 * work out a row's position from the pane's top line and line height.
 */
#include "views/viewers/comparison/diff_host_view.h"

#include "app/tests/support/glyphs.h"
#include "framework/message_box.h"
#include "project/project_manager.h"
#include "core/view_state.h"
#include "tests/support/outside_programs.h"
#include "views/viewers/comparison/diff_frame.h"
#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/comparison/overview_bar.h"
#include "views/viewers/comparison/tests/diff_corpus.h"
#include "views/viewers/textview/text_window.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// diff that counts its runs in the file "runs" beside it, then runs the real one.
std::string CountingDiff(const difftest::TempFolder& tmp) {
    // The quoted arguments keep paths with blanks whole. Because of exec, the real program's
    // output and exit status reach the caller unchanged, as if the script were not there.
    return tmp.Script("diff", "echo x >> \"$(dirname \"$0\")/runs\"\nexec " + outside::Path("diff") + " \"$@\"\n");
}

// Before the first run there is no log file; it reads as no lines and so counts as 0.
int CountRuns(const difftest::TempFolder& tmp) { return int(difftest::ReadLines(tmp.path + "/runs").size()); }

// Only the first side gets a line number; the second keeps its default.
ZEPNotify_DifferViewPopUpSourceParam SourceRequest(const std::string& a, const std::string& b, int line) {
    ZEPNotify_DifferViewPopUpSourceParam p;
    p.path1 = QString::fromStdString(a);
    p.path2 = QString::fromStdString(b);
    p.line1 = line;
    return p;
}

class DiffHost : public ::testing::Test {
protected:
    // The hook captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    void SetUp() override {
        SetDiffProgram(CountingDiff(tmp));
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        SetDiffProgram("/usr/bin/diff");
    }
    // The tests read the frame right after this call without running the event loop, so they rely
    // on the comparison being finished when the delivery returns.
    void Request(diff_view& view, const std::string& a, const std::string& b, int line = 1) {
        ZepDeliver<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(view, std::vector{SourceRequest(a, b, line)});
    }
    // Holds the script and its log, so each test starts with a count of 0.
    difftest::TempFolder tmp;
    std::vector<QString> boxes;
    // What the hook returns as the pressed button; a test can set it before it sends a request.
    int answer = ZEP_IDOK;
};

// The image is a grab of root, so a point in a child widget has to be mapped to root's coordinates
// first. The alpha byte is dropped.
QRgb Pixel(const QImage& image, QWidget* from, QWidget* root, QPoint p) {
    return image.pixel(from->mapTo(root, p)) & 0xFFFFFF;
}

// Row backgrounds and covers are gradients from their colour at the top edge.
bool Near(QRgb got, int r, int g, int b) {
    // The first pixel row of a gradient may already be slightly off its colour, hence the
    // tolerance of 3 per channel.
    return std::abs(qRed(got) - r) <= 3 && std::abs(qGreen(got) - g) <= 3 && std::abs(qBlue(got) - b) <= 3;
}

TEST_F(DiffHost, SourceComparisonPicture) {
    diff_view view;
    view.resize(1400, 900);
    view.show();
    QApplication::processEvents();
    Request(view, difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"));
    CDiffFrm* frame = view.Frame();
    DiffLinesArray want;
    std::string error;
    // The expected hunks come from running the real diff directly on the same two files.
    SetDiffProgram(outside::Path("diff"));
    want.RunDiff(difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"), error, false);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(std::vector<DiffLines>(frame->Comparison().hunks), std::vector<DiffLines>(want));
    EXPECT_EQ(frame->LeftPane()->DisplayLineCount(), frame->RightPane()->DisplayLineCount());
    // Go to the deleted function (put_uint, moved further down).
    int guard = 0;
    // No hunk is current while the index is negative, so that is tested before it is used as an
    // index. The guard ends the walk if a deleted hunk never comes up.
    while (frame->CurrentHunk() < 0 || frame->Comparison().hunks[std::size_t(frame->CurrentHunk())].kind != DiffLines::Deleted) {
        ASSERT_TRUE(frame->OnCommand(ZEP_ID_DIFF_NEXT)) << "no deleted hunk reached";
        ASSERT_LT(++guard, 20);
    }
    QApplication::processEvents();
    const DiffLines deleted = frame->Comparison().hunks[std::size_t(frame->CurrentHunk())];
    const QImage image = view.grab().toImage();
    QDir().mkpath(QString::fromUtf8(QUARRIN_TEST_OUTPUT));
    ASSERT_TRUE(image.save((QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/diff_src.png"))));
    CDiffView* left = frame->LeftPane();
    CDiffView* right = frame->RightPane();
    const int row = left->Viewer().TextTop() +
                    (frame->Comparison().side[0].rows.TextLineToDisplayLine(deleted.first1) - left->TopLine()) *
                        left->Viewer().LineHeight();
    // The left pane shows the deleted line in its colour, and the right pane shows the grey filler
    // opposite it. Both are sampled 20 pixels from the right edge.
    EXPECT_TRUE(Near(Pixel(image, left, &view, QPoint(left->width() - 20, row)), 255, 150, 204));
    EXPECT_TRUE(Near(Pixel(image, right, &view, QPoint(right->width() - 20, row)), 240, 240, 240));
    EXPECT_EQ(Pixel(image, frame->OverviewBar(), &view, QPoint(1, 1)), qRgb(232, 232, 244) & 0xFFFFFF);
    // A changed row's differing word is covered in green.
    const auto& hunks = frame->Comparison().hunks;
    // One line on each side means the two rows face each other. The walk that follows only goes
    // forward from the deleted hunk, so the hunk found here has to lie after it.
    auto changed = std::find_if(hunks.begin(), hunks.end(), [](const DiffLines& h) {
        return h.kind == DiffLines::Changed && h.last1 == h.first1 && h.last2 == h.first2 && h.first1 > 70;
    });
    ASSERT_NE(changed, hunks.end());
    while (frame->CurrentHunk() != int(changed - hunks.begin())) ASSERT_TRUE(frame->OnCommand(ZEP_ID_DIFF_NEXT));
    QApplication::processEvents();
    const QImage second = view.grab().toImage();
    ASSERT_TRUE(second.save((QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/diff_src_changed.png"))));
    // Moving to the other hunk may have scrolled the panes, so the position is worked out again
    // from the current top line.
    const int y = left->Viewer().TextTop() +
                  (frame->Comparison().side[0].rows.TextLineToDisplayLine(changed->first1) - left->TopLine()) *
                      left->Viewer().LineHeight();
    int green = 0;
    // Where the changed word lies depends on the font, so the whole row is scanned and the green
    // pixels are counted.
    for (int x = 0; x < right->width(); ++x) {
        const QRgb c = Pixel(second, right, &view, QPoint(x, y));
        green += qGreen(c) > 245 && qRed(c) < 12 && qBlue(c) < 12;  // (0, 255, 0) at the cover's top
    }
    EXPECT_GT(green, 5) << "row y " << y << " hunk " << changed->first1 << " top " << left->TopLine() << " px "
                        << std::hex << Pixel(second, right, &view, QPoint(right->width() - 20, y));
    // The rows' text draws without missing glyphs.
    EXPECT_TRUE(apptest::DrawsWithoutNotdef(QString::fromStdString(left->RowText(0)), left->Viewer().Font()));
}

TEST_F(DiffHost, FailedRunIsReportedNotEmpty) {
    // Replaces the script from SetUp before the view exists, so that starting the program fails.
    SetDiffProgram(tmp.path + "/no-such-diff");
    diff_view view;
    Request(view, difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"));
    CDiffFrm* frame = view.Frame();
    EXPECT_TRUE(frame->Failed());
    EXPECT_TRUE(frame->FailureText().startsWith(QStringLiteral("比較に失敗しました")));
    EXPECT_TRUE(frame->FailureText().contains(QStringLiteral("Cannot find diff.exe")));
    // A failed start must not look like two equal files, so there are no rows as well as no hunks.
    EXPECT_EQ(frame->LeftPane()->DisplayLineCount(), 0);
    EXPECT_TRUE(frame->Comparison().hunks.empty());
}

TEST_F(DiffHost, OptionChangesRerunOnlyWhenASwitchChanged) {
    ProjectManager& pm = ProjectManager::Instance();
    diff_view view;
    Request(view, difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"));
    // One comparison may start diff more than once. The script's count therefore serves as a
    // baseline, while Runs counts comparisons.
    const int afterFirst = CountRuns(tmp);
    EXPECT_EQ(view.Runs(), 1);
    ASSERT_GT(afterFirst, 0);
    QSignalSpy relayout(&view, &diff_view::relayouted);
    std::any none;
    // The options live in a shared manager, so the old values are kept and put back at the end for
    // later tests.
    const QString font = pm.GetOption(opt::kProgramViewFont);
    // Appending a character makes the value differ whatever font is set.
    pm.SetOptionForTest(opt::kProgramViewFont, font + QStringLiteral("x"));
    view.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, none);
    QApplication::processEvents();
    EXPECT_EQ(relayout.count(), 1) << "font only: 1297";
    EXPECT_EQ(view.Runs(), 1);
    EXPECT_EQ(CountRuns(tmp), afterFirst);
    const QString sources = pm.GetOption(opt::kCompareSources);
    // Flips the switch, so that it changes whichever state it was in; setting a fixed value might
    // change nothing.
    pm.SetOptionForTest(opt::kCompareSources, sources == QStringLiteral("True") ? QStringLiteral("False") : QStringLiteral("True"));
    view.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, none);
    EXPECT_EQ(view.Runs(), 2) << "a switch: a run";
    EXPECT_GT(CountRuns(tmp), afterFirst);
    pm.SetOptionForTest(opt::kCompareSources, sources);
    pm.SetOptionForTest(opt::kProgramViewFont, font);
}

TEST_F(DiffHost, ViewStateRecords) {
    const QString folder = QString::fromStdString(tmp.path + "/proj");
    QDir().mkpath(folder);
    std::uint32_t lineA = 0, lineB = 0;
    {
        diff_view a, b;
        Request(a, difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"), 40);
        Request(b, difftest::Fixture("cmd_edited.c"), difftest::Fixture("cmd.c"), 1);
        // A record stores the line at the left cursor, which need not equal the requested line, so
        // it is read while the views still exist.
        lineA = std::uint32_t(a.Frame()->CursorTextLine(0));
        lineB = std::uint32_t(b.Frame()->CursorTextLine(0));
        EXPECT_GT(lineA, 30u) << "the line at the left cursor, after scrolling to line 40";
        a.SaveViewInfo(folder);
        // All three views save into the same folder, so each save has to add its record and keep
        // the earlier ones.
        b.SaveViewInfo(folder);
        // A disassembly comparison keeps its start addresses whole, shown or not.
        diff_view c;
        ZEPNotify_DifferViewPopUpDisAsmParam asmRequest;
        // Both positions need more than 32 bits. Cut to 32 they would come back as 0x12345678 and
        // 0x40, and the checks below would fail.
        asmRequest.build1 = {QStringLiteral("f@@one.elf"), 11, 0x7f0012345678ull};
        asmRequest.build2 = {QStringLiteral("f@@two.elf"), 12, 0x100000040ull};
        ZepDeliver<ZEP_NOTIFY_POPUP_DIFF_DISASM>(c, asmRequest);
        c.SaveViewInfo(folder);
    }
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(DiffViewInfoPath(folder), bytes));
    // The length is given because the literal contains zero bytes; without it the array would end
    // after the first byte. The four bytes are the number 1, lowest byte first.
    const QByteArray want = QByteArray("\x01\0\0\0", 4) +
                            EncodeDiffViewSource(QString::fromStdString(difftest::Fixture("cmd.c")),
                                                 QString::fromStdString(difftest::Fixture("cmd_edited.c")), lineA) +
                            EncodeDiffViewSource(QString::fromStdString(difftest::Fixture("cmd_edited.c")),
                                                 QString::fromStdString(difftest::Fixture("cmd.c")), lineB);
    // Only the front of the file is compared, since the function record follows. Hexadecimal text
    // keeps a failure readable.
    EXPECT_EQ(bytes.left(want.size()).toHex(), want.toHex()) << "one version word, two kind-0 records";
    DiffViewRecords records;
    ASSERT_TRUE(DecodeDiffViewInfo(bytes, records));
    EXPECT_EQ(records.sources.size(), 2u);
    ASSERT_EQ(records.functions.size(), 1u);
    const DiffDisAsmEntry& f = records.functions[0];
    EXPECT_EQ(f.name1, QStringLiteral("f@@one.elf"));
    EXPECT_EQ(f.name2, QStringLiteral("f@@two.elf"));
    EXPECT_EQ(f.position1, 0x7f0012345678ull);
    EXPECT_EQ(f.position2, 0x100000040ull);
    // With the front already matched, the total size shows that nothing but this one record comes
    // after the two sources.
    EXPECT_EQ(bytes.size(), want.size() + EncodeDiffViewFunction(f).size()) << "and one kind-1 record";
}

TEST_F(DiffHost, FrameRemovesItsCopies) {
    std::string folder;
    {
        diff_view view;
        Request(view, difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"));
        // Copied into a string outside the block, because the frame is gone when the folder is
        // looked for.
        folder = view.Frame()->WorkFolder();
        // The suffixes keep the sides apart in one folder even when both files have the same name.
        EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/cmd.c_Src")));
        EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/cmd_edited.c_Dst")));
    }
    EXPECT_FALSE(QDir(QString::fromStdString(folder)).exists());
}

}  // namespace

namespace {

TEST_F(DiffHost, CursorMovesAndClicksReachBothPanes) {
    diff_view view;
    view.resize(900, 400);
    view.show();
    QApplication::processEvents();
    Request(view, difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"));
    CDiffView* left = view.Frame()->LeftPane();
    CDiffView* right = view.Frame()->RightPane();
    const int rows = left->DisplayLineCount();
    // Down moves both; on the last row it changes neither.
    const int start = left->CursorRow();
    // The key goes to the left pane only; the right one has to follow through the frame.
    QTest::keyClick(left, Qt::Key_Down);
    EXPECT_EQ(left->CursorRow(), start + 1);
    EXPECT_EQ(right->CursorRow(), start + 1);
    // Repeats until a move reports that nothing changed, which leaves the cursor on the last row
    // however long the files are.
    while (left->MoveCursorRows(1000)) {
    }
    EXPECT_EQ(left->CursorRow(), rows - 1);
    // Both top lines are noted so that a further Down can be shown not to scroll either pane.
    const int topL = left->TopLine(), topR = right->TopLine();
    QTest::keyClick(left, Qt::Key_Down);
    EXPECT_EQ(left->CursorRow(), rows - 1);
    EXPECT_EQ(right->CursorRow(), rows - 1);
    EXPECT_EQ(left->TopLine(), topL);
    EXPECT_EQ(right->TopLine(), topR);
    // A click on another row is repeated; one on the cursor's row is not.
    CFileItem* lt = left->Viewer().TextWindow();
    CFileItem* rt = right->Viewer().TextWindow();
    // Three pixels into the third shown row, which the text window counts as row 2.
    const int y = left->Viewer().TextTop() + 2 * left->Viewer().LineHeight() + 3;
    QTest::mouseClick(left, Qt::LeftButton, {}, QPoint(200, y));
    EXPECT_EQ(lt->GetCursorRow(), 2);
    EXPECT_EQ(rt->GetCursorRow(), 2);
    int column = 0, line = 0;
    // A marker that no click would set. Had the second click been repeated in the right pane, the
    // selection start would have been overwritten.
    rt->SetSelStart(-7, -7);
    QTest::mouseClick(left, Qt::LeftButton, {}, QPoint(260, y));
    rt->GetSelStart(column, line);
    EXPECT_EQ(column, -7) << "same row: not repeated";
}

}  // namespace

namespace {

TEST_F(DiffHost, DisassemblyRequestWithoutBuildsIsRefused) {
    diff_view view;
    // Only the object paths are filled in, and no program is opened in this test, so the request
    // has nothing to disassemble.
    ZEPNotify_DifferViewPopUpDisAsmParam p;
    p.build1.objectPath = QStringLiteral("a.elf@@aSrc");
    p.build2.objectPath = QStringLiteral("b.elf@@bDst");
    ZepDeliver<ZEP_NOTIFY_POPUP_DIFF_DISASM>(view, p);
    // The refusal shows in two ways: one message box for the user and a frame marked as failed.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("選択されたモードで表示できません"));
    EXPECT_TRUE(view.Frame()->Failed());
    EXPECT_EQ(CountRuns(tmp), 0) << "no diff started";
}

}  // namespace

namespace {

TEST_F(DiffHost, UnwritableCopiesFailTheComparison) {
    diff_view view;
    // The frame puts its copies of the sources into this folder. With the folder gone they cannot
    // be written, and the comparison has to end before diff is started.
    std::filesystem::remove_all(view.Frame()->WorkFolder());
    Request(view, difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c"));
    EXPECT_TRUE(view.Frame()->Failed());
    EXPECT_EQ(CountRuns(tmp), 0);
}

}  // namespace

namespace {

// Pixels of the word cover's top colour on a pane's row.
int GreenOnRow(const QImage& image, CDiffView* pane, QWidget* root, int y) {
    int green = 0;
    for (int x = 0; x < pane->width(); ++x) {
        const QRgb c = Pixel(image, pane, root, QPoint(x, y));
        // A white or grey row also has a high green value; the low limits on red and blue leave
        // those pixels out.
        green += qGreen(c) > 245 && qRed(c) < 12 && qBlue(c) < 12;
    }
    return green;
}

// A change at the end of a 300-character line lies right of the pane; End
// brings it in (both panes at one column), Home, Left and Right step, and
// the wheel with Shift moves sideways.
TEST_F(DiffHost, PanesScrollSidewaysToALongLinesEnd) {
    std::string longLine(296, 'x');
    // Blanks stand at 7, 15 and so on up to 295, the last position, so the five characters added
    // below begin a new word. The line is then 296 + 5 = 301 columns long.
    for (std::size_t i = 7; i < longLine.size(); i += 8) longLine[i] = ' ';
    std::string a = "int a;\nint b;\n", b = a;
    a += longLine + "tail;\nint c;\n";
    b += longLine + "TAIL;\nint c;\n";
    const std::string f1 = tmp.Write("long1.c", a), f2 = tmp.Write("long2.c", b);
    diff_view view;
    view.resize(1400, 700);
    view.show();
    QApplication::processEvents();
    Request(view, f1, f2);
    CDiffFrm* frame = view.Frame();
    ASSERT_FALSE(frame->Failed()) << frame->FailureText().toStdString();
    ASSERT_EQ(frame->Comparison().hunks.size(), 1u);
    ASSERT_TRUE(frame->OnCommand(ZEP_ID_DIFF_NEXT));  // the changed line becomes the current difference
    CDiffView* left = frame->LeftPane();
    CDiffView* right = frame->RightPane();
    const int visible = left->Viewer().VisibleColumns();
    ASSERT_GT(visible, 20);
    // The test needs the end of the line out of sight at first, so a pane wide enough to show it
    // would make the later checks meaningless.
    ASSERT_LT(visible, 250);
    EXPECT_EQ(left->HScroll()->pageStep(), visible);
    // The range leaves two columns free behind the text: with 180 visible columns the bar would
    // end at 123.
    EXPECT_EQ(left->HScroll()->maximum(), 301 + 2 - visible);  // the line has 301 columns
    // Two equal lines stand above the long one, so it is display row 2.
    const int y = left->Viewer().TextTop() + (2 - left->TopLine()) * left->Viewer().LineHeight();
    const QImage before = view.grab().toImage();
    EXPECT_EQ(GreenOnRow(before, right, &view, y), 0);  // the changed word is out of sight

    // The command goes to the left pane alone, yet the right pane and its scroll bar have to
    // arrive at the same column.
    EXPECT_TRUE(left->OnCommand(ZEP_ID_CURSOR_END));
    QApplication::processEvents();
    EXPECT_EQ(left->ScrollColumn(), left->HScroll()->maximum());
    EXPECT_EQ(right->ScrollColumn(), left->ScrollColumn());
    EXPECT_EQ(right->HScroll()->value(), right->ScrollColumn());
    EXPECT_GE(left->ScrollColumn() + visible, 301);  // the line's last column is shown
    const QImage after = view.grab().toImage();
    ASSERT_TRUE(after.save(QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/diff_long_line_end.png")));
    EXPECT_GT(GreenOnRow(after, right, &view, y), 5);

    // Sent to the right pane this time, to show that either pane can lead. One step left and two
    // steps right then end at the maximum, because the second step right has no room.
    EXPECT_TRUE(right->OnCommand(ZEP_ID_CURSOR_LEFT));
    EXPECT_EQ(left->ScrollColumn(), left->HScroll()->maximum() - 1);
    EXPECT_TRUE(left->OnCommand(ZEP_ID_CURSOR_RIGHT));
    EXPECT_TRUE(left->OnCommand(ZEP_ID_CURSOR_RIGHT));  // never past the bar's end
    EXPECT_EQ(right->ScrollColumn(), left->HScroll()->maximum());
    EXPECT_TRUE(left->OnCommand(ZEP_ID_CURSOR_HOME));
    EXPECT_EQ(left->ScrollColumn(), 0);
    EXPECT_EQ(right->ScrollColumn(), 0);

    const QPointF at(50, 50);
    // One wheel notch towards the user is -120 on the vertical axis. Only the Shift modifier turns
    // it into a sideways move, here of 4 columns.
    QWheelEvent wheel(at, left->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(left, &wheel);
    EXPECT_EQ(left->ScrollColumn(), 4);
    EXPECT_EQ(right->ScrollColumn(), 4);
    EXPECT_EQ(left->TopLine(), 0);  // not a vertical move
    // Dragging one pane's bar moves the other.
    right->HScroll()->setValue(30);
    EXPECT_EQ(left->ScrollColumn(), 30);
}

// A file that cannot be read, and a relative path no build resolves, fail
// the comparison with text 802; nothing is diffed.
TEST_F(DiffHost, UnreadableAndUnresolvedSourcesAreFailures) {
    const std::string good = difftest::Fixture("cmd.c");
    const std::string missing = tmp.path + "/gone.c";
    // The last member is the path that the failure text has to name: the missing file on either
    // side, or the relative path as it was requested.
    struct Case {
        std::string first, second, named;
    } cases[] = {{missing, good, missing}, {good, missing, missing}, {"src/cmd.c", good, "src/cmd.c"}};
    for (const Case& c : cases) {
        // Each case gets its own view, so a failure left from the case before cannot satisfy the
        // checks.
        diff_view view;
        Request(view, c.first, c.second);
        CDiffFrm* frame = view.Frame();
        EXPECT_TRUE(frame->Failed()) << c.named;
        EXPECT_TRUE(frame->FailureText().contains(QStringLiteral("ソースファイルが見つかりません(%1)")
                                                      .arg(QString::fromStdString(c.named))))
            << frame->FailureText().toStdString();
        EXPECT_TRUE(frame->Comparison().hunks.empty());
        EXPECT_EQ(frame->LeftPane()->DisplayLineCount(), 0);
        EXPECT_EQ(frame->RightPane()->DisplayLineCount(), 0);
    }
    // Counted after all the cases, so not one of them may have started diff.
    EXPECT_EQ(CountRuns(tmp), 0);
}

}  // namespace
