/*
 * Drives whole viewers (CMWinView) by commands and keys and looks at what comes out: painted
 * pixels, loaded rows, message boxes, messages to the frame and started processes. Some tests open
 * a real ELF file and analyse it; others use listing_test::TableProgram, whose code, files and
 * symbols are filled in by hand to get an exact layout. In both, a MainTbl with its ctrl stands
 * between view and program, and the "@@tag" at the end of a view's name says which program it
 * belongs to. The message box hook, frame services and options outlive a test, so what a test sets
 * there it also puts back.
 */
#include "views/viewers/textview/program_view.h"

#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/source_dialogs.h"
#include "framework/zep_messages.h"
#include "core/frame_services.h"
#include "shell/main_frm.h"
#include "project/project_manager.h"
#include "project/performance_log.h"
#include "core/view_state.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/listing/tests/fake_program.h"
#include "views/viewers/listing/tests/listing_fixture.h"
#include "views/viewers/textview/text_window.h"
#include "zp_program.h"
#include "zp_source_folder.h"
#include "zp_standard_readers.h"
#include "framework/zep_commands.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Takes the frame window's place as a view's messageTarget. It answers true to whatever arrives
// and keeps the message numbers in order of arrival; the parameters are dropped and the result
// pointer is not written.
class FrameProbe : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(message);
        return true;
    }
    std::vector<unsigned> messages;
};

QString OutDir() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

// Whether some pixel of the rectangle has exactly the colour.
bool HasColour(const QImage& image, QRect area, QColor colour) {
    // Clipped first, because pixelColor has no valid answer outside the picture. If nothing is
    // left, bottom() is smaller than top(), the loops do not run and the answer is false.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
    return false;
}

// A viewer over the analysed sample.elf, with the folder of its sources known to ctrl. The program
// globals are reset both before and after a test, since ZPManager is one instance for the process
// and a program left open would leak into the next test.
class ProgramView : public ::testing::Test {
protected:
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        ZpRegisterStandardReaders();
        CZpProgram& b = ZPManager::Instance().Analysed();
        b.Open(std::string(QUARRIN_FIXTURES) + "/sample/sample.elf");
        b.StartAnalysis(false);
        // Comes after the program was opened and analysed, and before the lines below, which
        // already use ctrl and programs[0].
        table.Init(nullptr);
        table.ctrl->SourceFolders().Add(std::string(QUARRIN_FIXTURES) + "/sample/src");
        tag = table.programs[0]->Tag();
        table.text = QString::fromStdString(tag);
        table.ctrl->Hooks().message = [this](int id) { boxes.push_back(id); };
        // Takes the place of the real box, so no test waits for a click. The text is kept for the
        // checks and 1 is returned as the answer.
        SetMessageBoxHook([this](const QString& text, unsigned) {
            texts.push_back(text);
            return 1;
        });
    }
    // The order matters: the views hold plain pointers to table and probe, so they go first, then
    // ctrl, and the analysed program is closed last. The hook captures this and must not outlive
    // the fixture.
    void TearDown() override {
        SetMessageBoxHook({});
        views.clear();
        table.ctrl.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
    // The viewer stays owned by views. A later Open may make the vector grow, but that moves the
    // unique_ptrs and not the viewers, so pointers handed out earlier hold until TearDown. The
    // fixed size keeps the x positions of the pixel checks, 300 and 900, inside the picture.
    CMWinView* Open(const std::string& file) {
        auto view = std::make_unique<CMWinView>(QString::fromStdString(file + "@@" + tag));
        view->mainTable = &table;
        view->messageTarget = &probe;
        view->resize(1000, 640);
        view->OnUpdate();
        view->show();
        QCoreApplication::processEvents();
        views.push_back(std::move(view));
        return views.back().get();
    }
    static std::string Src(const char* name) { return std::string(QUARRIN_FIXTURES) + "/sample/src/" + name; }
    // The first row of the kind among the visible ones, -1 for none.
    static int RowOf(CMWinView* v, int kind, bool commentFirst = false) {
        // The result is a row counted from the top line, which is what RowRect takes, and not a
        // line number. With commentFirst the kind is ignored: the line sought is then one whose
        // first word has type 2, a comment.
        CFileItem* t = v->Viewer()->TextWindow();
        for (int r = 0; r < v->Viewer()->VisibleLines() && t->GetTopLine() + r < t->GetLineCount(); ++r) {
            const int line = t->GetTopLine() + r;
            std::string w;
            if (commentFirst ? t->GetFirstWord(line, w) == 2 : t->GetLineKind(line) == kind) return r;
        }
        return -1;
    }
    // Rows are stacked without gaps: with a line height of 16, row 3 starts 48 pixels below
    // TextTop().
    QRect RowRect(CMWinView* v, int row, int left, int right) {
        const int y = v->Viewer()->TextTop() + row * v->Viewer()->LineHeight();
        return QRect(left, y, right - left, v->Viewer()->LineHeight());
    }

    MainTbl table;
    std::string tag;
    FrameProbe probe;
    std::vector<int> boxes;
    std::vector<QString> texts;
    std::vector<std::unique_ptr<CMWinView>> views;
};

// The colours show that the right rows were painted. In the label column a line with code is pure
// red, one without code gray 127 and an instruction (30, 30, 255); in the text a comment is green
// 127. One exact pixel is enough, so smoothed glyph edges do no harm.
TEST_F(ProgramView, PicturesOfSourceAndMixedListing) {
    CMWinView* v = Open(Src("cmd.c"));
    // Fetched once and used across the mode switches below: a command changes the listing inside
    // this object, and GetListingKind() tells which one it holds.
    CFileItem* t = v->Viewer()->TextWindow();
    ASSERT_NE(t, nullptr);
    ASSERT_GT(t->GetLineCount(), 20);
    // The cursor on the first line with code.
    int codeLine = 0;
    while (codeLine < t->GetLineCount() && t->GetLineKind(codeLine) != 0) ++codeLine;
    ASSERT_LT(codeLine, t->GetLineCount());
    // The MIX step further down starts from the cursor, so its expected label codeLine + 1 depends
    // on this line. The text is copied here because the mode switch replaces the rows.
    v->Viewer()->ScrollToLine(codeLine);
    std::string cursorText;
    t->GetLineText(codeLine, cursorText);
    QImage shot = v->grab().toImage();
    ASSERT_TRUE(shot.save(OutDir() + "/program_view_c.png"));
    const int labelRight = v->Viewer()->Header()->sectionSize(0);
    const int code = RowOf(v, 0), nocode = RowOf(v, 4), comment = RowOf(v, 0, true);
    ASSERT_GE(code, 0);
    ASSERT_GE(nocode, 0);
    ASSERT_GE(comment, 0);
    EXPECT_TRUE(HasColour(shot, RowRect(v, code, 0, labelRight), QColor(255, 0, 0)));
    EXPECT_TRUE(HasColour(shot, RowRect(v, nocode, 0, labelRight), QColor(127, 127, 127)));
    EXPECT_TRUE(HasColour(shot, RowRect(v, comment, v->Viewer()->GetTextLeft(), 900), QColor(0, 127, 0)));
    // The cursor is drawn as a line below its row, so y is where the next row begins: with cursor
    // row 2 and a line height of 16 that is TextTop() + 48.
    const int cursorY = v->Viewer()->TextTop() + (t->GetCursorRow() + 1) * v->Viewer()->LineHeight();
    EXPECT_EQ(shot.pixelColor(300, cursorY), QColor(0, 0, 127));
    // Every character of the text has a glyph in the face.
    const QFontMetrics fm(v->Viewer()->Font());
    for (int l = 0; l < t->GetLineCount(); ++l) {
        std::string text;
        t->GetLineText(l, text);
        for (QChar c : v->Viewer()->ToDisplay(text)) EXPECT_TRUE(fm.inFont(c)) << l;
    }

    // MIX: the disassembly right under the cursor function's source line.
    ASSERT_TRUE(v->OnCommand(ZEP_ID_MIX_MODE_CURSOR));
    EXPECT_EQ(v->CurrentMode(), 2);
    EXPECT_EQ(t->GetListingKind(), 2);
    shot = v->grab().toImage();
    ASSERT_TRUE(shot.save(OutDir() + "/program_view_mix.png"));
    // The cursor's row in the window, printed if no instruction row is found.
    const int own = t->GetCursorLine() - t->GetTopLine();
    int asmRow = -1;
    for (int r = 0; r < v->Viewer()->VisibleLines(); ++r)
        if (t->GetLineKind(t->GetTopLine() + r) == 1) {
            asmRow = r;
            break;
        }
    ASSERT_GE(asmRow, 0) << own;
    // An instruction in row 0 would leave no row above it to compare with the source line.
    ASSERT_GT(asmRow, 0);
    // Right above them the cursor's source line, by its number and its text.
    const int above = t->GetTopLine() + asmRow - 1;
    EXPECT_NE(t->GetLineKind(above), 1);
    ASSERT_NE(t->GetLabelText(above), nullptr);
    // Labels count source lines from 1 while codeLine counts from 0. atoi stops at the first
    // character after the digits, so anything behind the number does not matter.
    EXPECT_EQ(std::atoi(t->GetLabelText(above)), codeLine + 1) << t->GetLabelText(above);
    std::string aboveText;
    t->GetLineText(above, aboveText);
    EXPECT_EQ(aboveText, cursorText);
    EXPECT_TRUE(HasColour(shot, RowRect(v, asmRow, 0, labelRight), QColor(30, 30, 255)));
    // ASM.
    ASSERT_TRUE(v->OnCommand(ZEP_ID_ASM_MODE_CURSOR));
    EXPECT_EQ(t->GetListingKind(), 3);
    EXPECT_GT(t->GetLineCount(), 0);
}

// A PageDown may load rows, move the top line or do neither. One press without effect is not taken
// for the end; it needs three in a row, and any change sets still back to 0.
TEST_F(ProgramView, PagingThroughTheDisassembly) {
    CMWinView* v = Open(Src("cmd.c"));
    v->OnCommand(ZEP_ID_ASM_MODE_CURSOR);
    CFileItem* t = v->Viewer()->TextWindow();
    ASSERT_EQ(t->GetListingKind(), 3);
    v->grab();
    // PageDown until three in a row load nothing: the end of the program.
    int loads = 0, still = 0;
    for (int i = 0; i < 400 && still < 3; ++i) {
        const int before = t->GetLineCount(), top = t->GetTopLine();
        QTest::keyClick(v, Qt::Key_PageDown);
        if (t->GetLineCount() > before) {
            ++loads;
            EXPECT_GT(t->GetTopLine(), top);  // moved on into the new page
        }
        still = t->GetLineCount() == before && t->GetTopLine() == top ? still + 1 : 0;
    }
    // Fails if the loop used up its 400 presses before the end was reached.
    EXPECT_EQ(still, 3);
    EXPECT_GT(loads, 1);
    EXPECT_EQ(t->GetCursorLine(), t->GetLineCount() - 1);
    // gtest evaluates the streamed part only when the check fails, so front() is not called on an
    // empty vector. The same holds for the like checks below.
    EXPECT_TRUE(texts.empty()) << texts.front().toStdString();  // silent at the end
}

// MIX paging through a real build: each PageDown moves the top one page on,
// or to the end of the loaded rows and from there a page into the next load;
// the rows shown at each step are the whole listing's rows at that place, and
// the listing's instructions are objdump's, in order, each once. An x86 page
// whose last instruction is longer than 4 bytes once reloaded and stuck.
struct MixCase {
    // The paths are relative to QUARRIN_FIXTURES, and file lies in the folder sources.
    const char* elf;
    const char* sources;
    const char* file;
};

class MixPaging : public ::testing::TestWithParam<MixCase> {
protected:
    // The view is local to the test body and already destroyed here, so ctrl can go, and after it
    // the program.
    void TearDown() override {
        table.ctrl.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
    MainTbl table;
};

// Notes the top line, the row count and the top row after each press and judges them once the
// presses are over, when the total is known. The same listing is then built in one go and compared
// row by row, and at last its addresses are held against those of objdump.
TEST_P(MixPaging, EveryPageDownShowsTheNextPage) {
    const MixCase c = GetParam();
    const std::string fixtures = QUARRIN_FIXTURES;
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    CZpProgram& b = ZPManager::Instance().Analysed();
    b.Open(fixtures + "/" + c.elf);
    b.StartAnalysis(false);
    table.Init(nullptr);
    table.ctrl->SourceFolders().Add(fixtures + "/" + c.sources);
    const std::string tag = table.programs[0]->Tag();
    table.text = QString::fromStdString(tag);
    std::vector<QString> texts;
    SetMessageBoxHook([&](const QString& t, unsigned) {
        texts.push_back(t);
        return 1;
    });
    CMWinView view(QString::fromStdString(fixtures + "/" + c.sources + "/" + c.file + "@@" + tag));
    view.mainTable = &table;
    view.resize(1000, 640);
    view.OnUpdate();
    view.grab();
    ASSERT_TRUE(view.OnCommand(ZEP_ID_MIX_MODE_CURSOR));
    CFileItem* t = view.Viewer()->TextWindow();
    ASSERT_EQ(t->GetListingKind(), 2);
    const int v = view.Viewer()->VisibleLines();
    ASSERT_GT(v, 10);
    // Kind, label and text in one string, so that a single comparison covers all three and a
    // failure prints them. A row without a label gives an empty field.
    auto rowAt = [&](int line) {
        std::string text;
        t->GetLineText(line, text);
        const char* label = t->GetLabelText(line);
        return std::to_string(t->GetLineKind(line)) + "|" + (label ? label : "") + "|" + text;
    };
    // Index 0 holds the state before the first press, so index k is the result of press k and k -
    // 1 what it started from.
    std::vector<int> tops{t->GetTopLine()};
    std::vector<int> counts{t->GetLineCount()};
    std::vector<std::string> shown{rowAt(t->GetTopLine())};
    for (int still = 0, i = 0; still < 3 && i < 600; ++i) {
        QTest::keyClick(&view, Qt::Key_PageDown);
        view.grab();
        still = t->GetTopLine() == tops.back() && t->GetLineCount() == counts.back() ? still + 1 : 0;
        tops.push_back(t->GetTopLine());
        counts.push_back(t->GetLineCount());
        shown.push_back(rowAt(t->GetTopLine()));
    }
    const int total = t->GetLineCount();
    ASSERT_GT(total, 4 * v);  // several loads
    for (std::size_t k = 1; k < tops.size(); ++k) {
        const bool atEnd = tops[k - 1] == total - v;
        // With v = 30, top 60 and 100 rows loaded, a press gives min(90, 70) = 70, the end of the
        // loaded rows. If the next press loads up to 200 rows, it gives min(100, 170) = 100, a
        // full page on. counts[k] is the count after the press, so a load made by the press itself
        // is included.
        const int expected = atEnd ? tops[k - 1] : std::min(tops[k - 1] + v, counts[k] - v);
        ASSERT_EQ(tops[k], expected) << "step " << k << " of " << tops.size() << ", rows " << counts[k];
        // shown[k] was read right after the press, rowAt reads the finished listing. They agree
        // only if later loads neither change nor shift the rows already there.
        EXPECT_EQ(shown[k], rowAt(expected)) << "step " << k;
    }
    EXPECT_EQ(tops.back(), total - v);
    EXPECT_TRUE(texts.empty()) << texts.front().toStdString();  // silent at the end
    // The rows built page by page are those a whole build makes: texts,
    // labels, data, kinds and the coloured words.
    auto whole = [&] {
        std::vector<std::string> rows;
        for (int line = 0; line < t->GetLineCount(); ++line) {
            std::string row = rowAt(line) + "|";
            const char* data = t->GetDataText(line);
            row += data ? data : "";
            std::string word;
            // The walk through a row ends with an empty word; the type that comes with it is not
            // used.
            for (int type = t->GetFirstWord(line, word); !word.empty(); type = t->GetNextWord(line, word))
                row += "|" + std::to_string(type) + ":" + word;
            rows.push_back(row);
        }
        return rows;
    };
    // Has to be taken before the LoadText below, which refills the same CFileItem.
    const std::vector<std::string> paged = whole();
    ASSERT_TRUE(t->LoadText(nullptr, 2, 0, true, t->BuildTag()));
    EXPECT_EQ(whole(), paged);

    std::vector<std::uint64_t> listed;
    ProgTbl* tbl = table.ctrl->FindTblOfFile(t->GetFileName(), t->BuildTag());
    ASSERT_NE(tbl, nullptr);
    // The table numbers its kinds in its own way: 4 is a row with an instruction's address here,
    // whereas GetLineKind() gives 1 for an instruction and 4 for a source line without code.
    for (const TblMixPage& page : tbl->MixPages())
        for (const TblMixLine& row : page.rows)
            if (row.kind == 4) listed.push_back(row.address);
    ASSERT_FALSE(listed.empty());
    // Every address line of objdump, as the dumper's listing has them: the
    // raw bytes an instruction continues on the next line, zeros (-z) too.
    std::vector<std::uint64_t> oracle;
    std::istringstream dump(outside::Output({"objdump", "-d", "-z", fixtures + "/" + c.elf}));
    // Stops when as many addresses are found as were listed, so oracle is at most as long as
    // listed, and code behind the last listed row plays no part.
    for (std::string row; std::getline(dump, row) && oracle.size() < listed.size();) {
        char* end = nullptr;
        const std::uint64_t a = std::strtoull(row.c_str(), &end, 16);
        // Takes rows like "  1139:", with a blank in front, hex digits and a colon right behind
        // them. The heading line of a function starts with a digit and is passed over, as is code
        // below the first listed address.
        if (!row.empty() && row[0] == ' ' && end != row.c_str() && *end == ':' && a >= listed.front())
            oracle.push_back(a);
    }
    // Given both ends, mismatch also copes with a shorter oracle: it stops at the end of oracle,
    // miss.first is then not listed.end() and the check fails, printing 0 for objdump's side.
    const auto miss = std::mismatch(listed.begin(), listed.end(), oracle.begin(), oracle.end());
    EXPECT_TRUE(miss.first == listed.end()) << std::hex << "listed 0x" << *miss.first << " where objdump has 0x"
                                            << (miss.second == oracle.end() ? 0 : *miss.second);
    SetMessageBoxHook({});
}

// Instructions of x86-64 vary in length, so in that build the size of a page in bytes cannot be
// told from its number of rows.
INSTANTIATE_TEST_SUITE_P(Builds, MixPaging,
                         ::testing::Values(MixCase{"x86_64/pie-c-O0.elf", "src", "calls.c"},
                                           MixCase{"sample/sample.elf", "sample/src", "cmd.c"}));

// The view does not search on a key: it sends the frame a message, and the search itself is
// FindInListing, called here directly. The second half saves two views into one project file and
// decodes it again.
TEST_F(ProgramView, FindKeysAndViewState) {
    CMWinView* v = Open(Src("cmd.c"));
    QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(v, Qt::Key_F3);
    QTest::keyClick(v, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(probe.messages, (std::vector<unsigned>{ZEP_ID_FIND_DIALOG, ZEP_ID_FIND_NEXT, ZEP_ID_FIND_PREVIOUS}));

    v->FindInListing("no such text here", true, true);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].indexOf(QStringLiteral("no such text here")), -1);
    CFileItem* t = v->Viewer()->TextWindow();
    v->FindInListing("argc", true, true);
    int c1 = 0, l1 = 0;
    t->GetSelStart(c1, l1);
    v->FindInListing("argc", true, true);
    int c2 = 0, l2 = 0;
    t->GetSelStart(c2, l2);
    // The second search has to go on behind the first hit and not find it again: a later line, or
    // the same line and a greater column.
    EXPECT_TRUE(l2 > l1 || (l2 == l1 && c2 > c1)) << l1 << ":" << c1 << " " << l2 << ":" << c2;
    v->OnCommand(ZEP_ID_MIX_MODE_CURSOR);
    // The searches above may have added messages, so the count is taken afresh and compared after
    // the search in MIX.
    const std::size_t shown = texts.size();
    v->FindInListing("zzz-none", true, true);
    EXPECT_EQ(texts.size(), shown);  // nothing in MIX

    const fs::path project = fs::path(::testing::TempDir()) / ("pvinfo-" + std::to_string(::getpid())) / "proj";
    fs::remove_all(project.parent_path());
    fs::create_directories(project);
    const QString folder = QString::fromStdString(project.string());
    // Entries left from an earlier run could spoil the count of two below.
    QFile::remove(ProgramViewInfoPath(folder));
    CMWinView* w = Open(Src("fsm.c"));
    w->Viewer()->ScrollToLine(7);
    // Both calls write to the same file, and the second must keep the entry of the first. The
    // entries stand in the order of the calls, so entries[1] is fsm.c.
    v->SaveViewInfo(folder);
    w->SaveViewInfo(folder);
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(ProgramViewInfoPath(folder), bytes));
    ASSERT_GE(bytes.size(), 4);
    // The length is passed because the literal contains zero bytes, at which a plain C string
    // would end. The file starts with a 32-bit 1, low byte first.
    EXPECT_EQ(bytes.left(4), QByteArray("\x01\x00\x00\x00", 4));
    std::vector<ProgramViewEntry> entries;
    ASSERT_TRUE(DecodeProgramViewInfo(bytes, entries));
    ASSERT_EQ(entries.size(), 2u);
    // The saved name is the bare path, without the "@@tag" the view was opened with.
    EXPECT_EQ(entries[1].name.toStdString(), Src("fsm.c"));
    EXPECT_EQ(entries[1].position, std::uint32_t(w->Viewer()->TextWindow()->GetCursorLine()));
    EXPECT_TRUE(entries[1].build1);
    fs::remove_all(project.parent_path());
}

// The file manager gets the file's folder as one argument, without a shell.
TEST_F(ProgramView, OpenTheFolderOfTheFile) {
    // The blank, the semicolon and $(x) would split the path or be interpreted if it passed
    // through a shell. The process id keeps test runs at the same time apart.
    const fs::path dir = fs::path(::testing::TempDir()) / ("pv dir; $(x)-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "t.c").string();
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the view opens the file.
    std::ofstream(file) << "int a;\n";
    CMWinView* v = Open(file);
    QString program;
    QStringList args;
    GetFrameServices().startProcess = [&](const QString& p, const QStringList& a, const QString&) {
        program = p;
        args = a;
        return true;
    };
    EXPECT_TRUE(v->OnCommand(ZEP_ID_OPEN_SOURCE_FOLDER));
    // The replaced function refers to program and args of this test, so it is removed before they
    // go out of scope.
    ResetFrameServices();
    EXPECT_FALSE(program.isEmpty());
    EXPECT_EQ(args, QStringList{QString::fromStdString(dir.string())});
    fs::remove_all(dir);
}

// The editor gets the file as one argument whatever it holds, at the cursor's line + 1.
TEST_F(ProgramView, ExternalEditorAtTheCursorLine) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("pv editor; $(x) -" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "t u.c").string();
    std::ofstream(file) << "int a;\nint b;\nint c;\nint d;\n";
    CMWinView* v = Open(file);
    v->Viewer()->TextWindow()->SetCursorRow(2);
    std::vector<QStringList> started;
    SetProcessStarterForTest([&](const QStringList& argv) {
        started.push_back(argv);
        return qint64(4242);
    });
    // The program path has a blank as well and must remain one argument. The argument text is
    // split at its blanks into -l, LINE and FILE, while the blanks in the file's own path split
    // nothing.
    ProjectManager::Instance().SetOption(opt::kEditorProgram, QStringLiteral("/opt/my editor/ed"));
    ProjectManager::Instance().SetOption(opt::kEditorArguments, QStringLiteral("-l LINE FILE"));
    EXPECT_TRUE(v->OnCommand(ZEP_ID_EXTERNAL_EDITOR));
    // Without an editor set the command does nothing.
    ProjectManager::Instance().SetOption(opt::kEditorProgram, QString());
    // The command still counts as handled and returns true, but started must keep its single entry
    // from the first call.
    EXPECT_TRUE(v->OnCommand(ZEP_ID_EXTERNAL_EDITOR));
    ProjectManager::Instance().SetOption(opt::kEditorArguments, QString());
    // Options and starter are put back before the ASSERT below, which leaves the test at once when
    // it fails; the starter would otherwise keep a reference to a dead vector.
    SetProcessStarterForTest({});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (QStringList{"/opt/my editor/ed", "-l", "3", QString::fromStdString(file)}));
    EXPECT_TRUE(texts.empty()) << texts.front().toStdString();
    fs::remove_all(dir);
}

TEST_F(ProgramView, ReloadAfterAnEditWarnsOfLongLines) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("pvreload-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "t.c").string();
    std::ofstream(file) << "int a;\nint b;\n";
    CMWinView* v = Open(file);
    CFileItem* t = v->Viewer()->TextWindow();
    ASSERT_EQ(t->GetLineCount(), 2);
    // 3001 characters are one more than a row may have, so the reload must warn with a text naming
    // the maximum number of characters. The count of three shows that the cut row and its
    // neighbours remain separate rows.
    std::ofstream(file) << "int a;\n" << std::string(3001, 'x') << "\nint c;\n";
    v->OnCommand(ZEP_ID_TEXT_RELOAD);
    EXPECT_EQ(t->GetLineCount(), 3);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().indexOf(QStringLiteral("最大文字数")), -1);
    fs::remove_all(dir);
}

// Page moves at the start: a split code area answers with the direction's
// message, the program's first page ends silently.
TEST(ProgramViewPaging, MessagesAtTheFirstPage) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("pvsplit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "l" + std::to_string(i) + "\n";
    std::ofstream(dir / "a.c") << text;
    std::ofstream(dir / "b.c") << text;
    listing_test::TableProgram fake;
    for (std::uint64_t i = 0; i < 96; ++i) {
        const bool b = i >= 32 && i < 64;
        fake.code.push_back({0x1000 + 2 * i, "op", b ? "/rec/b.c" : "/rec/a.c", int(i == 0 ? 1 : i < 32 ? 2 + i / 4 : i < 64 ? 10 + i / 8 : int(i) - 44)});
    }
    fake.files = {{1, "/rec/a.c"}, {2, "/rec/b.c"}};
    fake.symbols = {{0x1000, "fa"}, {0x1040, "fb"}, {0x1080, "fa2"}};
    // The recorded folder /rec/ does not have to exist: the pair leads its files to the ones
    // written above.
    fake.translation.AddPathPair("/rec/", dir.string() + "/", false, false);
    MainTbl table;
    table.Init(nullptr);
    table.ctrl->SetPrograms(&fake, nullptr);
    table.text = QString::fromStdString(fake.tag);
    std::vector<QString> texts;
    SetMessageBoxHook([&](const QString& t, unsigned) {
        texts.push_back(t);
        return 1;
    });
    const struct {
        int line;  // 0-based source line of the cursor
        int result;
        bool message;
    } cases[] = {{19, -1, true}, {0, -1, false}, {2, 0, false}};  // line 3 has several addresses
    for (const auto& c : cases) {
        texts.clear();
        CMWinView view(QString::fromStdString((dir / "a.c").string() + "@@" + fake.tag));
        view.mainTable = &table;
        view.resize(600, 300);
        view.OnUpdate();
        view.grab();
        view.Viewer()->TextWindow()->SetCursorRow(c.line);
        view.OnCommand(ZEP_ID_ASM_MODE_CURSOR);
        ASSERT_EQ(view.Viewer()->TextWindow()->GetListingKind(), 3) << c.line;
        view.grab();
        view.OnCommand(ZEP_ID_CURSOR_TOP);  // the first loaded line
        EXPECT_EQ(view.ExtendListing(6, true), c.result) << c.line;
        if (c.message) {
            ASSERT_EQ(texts.size(), 1u) << c.line;
            EXPECT_EQ(texts[0], QStringLiteral("ｿｰｽの先頭です"));
        } else {
            EXPECT_TRUE(texts.empty()) << texts.front().toStdString();
        }
        // The three rounds open the same file and tag through one ctrl, so the table of this round
        // is released before the next.
        table.ctrl->ReleaseTblOfFile((dir / "a.c").string(), fake.tag);
    }
    SetMessageBoxHook({});
    fs::remove_all(dir);
}

// A line whose code the program cannot list (its address lies outside the
// code) tells the user the mode cannot be shown and stays in the source.
TEST(ProgramViewModes, CodeThatCannotBeListed) {
    // The lines below do have code, but both ways of disassembling it fail.
    struct Unlistable : listing_test::TableProgram {
        bool DisAssemble(std::uint64_t&, unsigned, std::vector<ListingAsmLine>&) override { return false; }
        bool DisAssembleFunc(std::uint64_t, std::vector<ListingAsmLine>&) override { return false; }
    };
    const fs::path dir = fs::path(::testing::TempDir()) / ("pvmode-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.c") << "int f(void)\n{\n  return 1;\n}\n";
    Unlistable fake;
    fake.code = {{0x1000, "op", "/rec/a.c", 3}, {0x1002, "op", "/rec/a.c", 4}};
    fake.files = {{1, "/rec/a.c"}};
    fake.symbols = {{0x1000, "f"}};
    fake.translation.AddPathPair("/rec/", dir.string() + "/", false, false);
    MainTbl table;
    table.Init(nullptr);
    table.ctrl->SetPrograms(&fake, nullptr);
    table.text = QString::fromStdString(fake.tag);
    std::vector<QString> texts;
    SetMessageBoxHook([&](const QString& t, unsigned) {
        texts.push_back(t);
        return 1;
    });
    for (unsigned command : {ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_MIX_MODE_CURSOR}) {
        texts.clear();
        CMWinView view(QString::fromStdString((dir / "a.c").string() + "@@" + fake.tag));
        view.mainTable = &table;
        view.resize(600, 300);
        view.OnUpdate();
        view.grab();
        view.Viewer()->TextWindow()->SetCursorRow(2);
        view.OnCommand(command);
        // Kind 1 is the source: the failed switch must not leave an empty listing behind.
        EXPECT_EQ(view.Viewer()->TextWindow()->GetListingKind(), 1) << command;
        ASSERT_EQ(texts.size(), 1u) << command;
        EXPECT_EQ(texts[0], QStringLiteral("選択されたモードで表示できません")) << command;
        table.ctrl->ReleaseTblOfFile((dir / "a.c").string(), fake.tag);
    }
    SetMessageBoxHook({});
    fs::remove_all(dir);
}

}  // namespace

// A recorded source that is nowhere: the viewer's own dialog asks for it and
// takes a file of the recorded name from any folder, in any case; a file of
// another name is refused and the dialog stays.
TEST(ProgramViewSourceDialog, TheFileOfTheRecordedNameIsTaken) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("pvdialog-" + std::to_string(::getpid()));
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "MAIN.C") << "int main(void) { return 0; }\n";
    std::ofstream(dir / "other.c") << "int other;\n";
    listing_test::TableProgram fake;
    MainTbl table;
    table.Init(nullptr);
    table.ctrl->SetPrograms(&fake, nullptr);

    // What the timer does to the dialog at one tick, and whether the dialog has to be closed
    // afterwards.
    struct Step {
        fs::path file;  // empty: cancel
        bool closes;
    };
    for (const std::vector<Step>& steps :
         {std::vector<Step>{{dir / "other.c", false}, {dir / "elsewhere" / "MAIN.C", true}},
          std::vector<Step>{{fs::path(), true}}}) {
        std::vector<bool> closed;
        std::size_t next = 0;
        QString title;
        // ResolveSourcePath does not return while its modal dialog is open, so the dialog is
        // operated from a timer, which goes on firing in the dialog's own event loop.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, qApp, [&] {
            auto* dialog = qobject_cast<CSourceDialog*>(QApplication::activeModalWidget());
            // Ticks before the dialog shows up, after it has closed or after the last step do
            // nothing. next therefore advances only when a step is really carried out.
            if (!dialog || !dialog->isVisible() || next >= steps.size()) return;
            title = dialog->windowTitle();
            const Step& s = steps[next++];
            if (s.file.empty()) {
                dialog->reject();
            } else {
                dialog->setDirectory(QString::fromStdString(s.file.parent_path().string()));
                dialog->selectNameFilter(QStringLiteral("All Files (*.*)"));
                // fileNameEdit is the name of the input field inside Qt's own file dialog. The
                // text is the full path, and accept() stands for pressing Open.
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(QString::fromStdString(s.file.string()));
                dialog->accept();
            }
            // A refused file leaves the dialog visible, which notes false; the next tick then goes
            // on with the following step in the same dialog.
            closed.push_back(!dialog->isVisible());
        });
        timer->start(5);
        bool cancelled = false;
        const std::string found =
            table.ctrl->ResolveSourcePath("/build/gone/src/main.c@@" + fake.tag, true, &cancelled, false, 1);
        // The timer's function refers to locals of this round, so it has to be gone before they
        // are.
        timer->stop();
        delete timer;
        // Also fails if the dialog never appeared and the path was settled without asking.
        ASSERT_EQ(closed.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(closed[i], steps[i].closes) << i;
        EXPECT_EQ(title, LoadResString(61330));
        if (steps.back().file.empty()) {
            EXPECT_EQ(found, "");
            EXPECT_TRUE(cancelled);
        } else {
            // The recorded name is main.c, the file found is MAIN.C: the result keeps the spelling
            // on disk.
            EXPECT_EQ(fs::path(found), dir / "elsewhere" / "MAIN.C");
            EXPECT_FALSE(cancelled);
        }
    }
    fs::remove_all(dir);
}
