/*
 * Shows one program file in a window as C source, mixed or disassembled text, and connects that
 * window to the rest of the application. Keys, menu choices and mouse input end in CMWinView
 * methods that move m_viewer's text or ask the listing controller for more of it. The controller
 * belongs to the frame's MainTbl, is shared by the views and may be absent, so the methods that
 * need it fetch it anew and check it. InitListingController builds that controller, and
 * RegisterProgramViewFactory gives the frame the view factory and the services that open sources
 * and disassemblies.
 */
#include "views/viewers/textview/program_view.h"

#include "framework/command_actions.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "platform/profile.h"
#include "project/project_manager.h"
#include "project/source_dialogs.h"
#include "project/editor_commands.h"
#include "core/frame_services.h"
#include "core/frame_hub.h"
#include "views/viewers/textview/main_tbl.h"
#include "views/viewers/textview/popup_menu.h"
#include "views/viewers/listing/prog_tbl.h"
#include "project/performance_log.h"
#include "core/view_state.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/listing_glue.h"
#include "views/viewers/textview/text_window.h"
#include "zp_error.h"
#include "zp_program.h"
#include "core/view_ids/viewers_ids.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>

#include <algorithm>
#include <any>

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

bool EndsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// One list for all views, living until the program ends, so that every view passes the same set of
// editor processes to StartExternalEditor.
std::vector<EditorProcess>& Editors() {
    static std::vector<EditorProcess> editors;
    return editors;
}

}  // namespace

// Builds the file dialog's filter from the extension: "src/main.c" gives "Source Files
// (*.c)|*.c|All Files (*.*)|*.*||". Names such as "main", ".main" and "main." have no usable
// extension and get the general filter alone.
std::string SourceFileFilter(const std::string& proposed) {
    // The proposed file's own kind: the sources of a C build are no *.cs files.
    const std::string name = proposed.substr(proposed.find_last_of("\\/") + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "All Files (*.*)|*.*||";
    const std::string ext = name.substr(dot + 1);
    return "Source Files (*." + ext + ")|*." + ext + "|All Files (*.*)|*.*||";
}

// The old controller is replaced before the old programs, so it is gone by the time the programs
// it points to are destroyed. The new one holds plain pointers into table.programs, and one hook
// holds the table's own address, so the table must neither move nor die before its controller.
void InitListingController(MainTbl& table) {
    table.ctrl = std::make_unique<ProgCtrl>(Utf8(table.shortName), Utf8(table.path));
    table.programs[0] = MakeZpListingProgram(ZPManager::Instance().Analysed(), true);
    table.programs[1] = MakeZpListingProgram(ZPManager::Instance().Comparison(), false);
    table.ctrl->SetPrograms(table.programs[0].get(), table.programs[1].get());
    ListingHooks& hooks = table.ctrl->Hooks();
    hooks.message = [](int id) { ZepMessageBox(unsigned(id)); };
    hooks.askYesNo = [](int id) { return ZepMessageBox(unsigned(id), ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) == ZEP_IDYES; };
    hooks.labelOption = [] { return Utf8(ProjectManager::Instance().GetOption(opt::kLabelWidth)); };
    hooks.workspaceFolder = [] { return Utf8(ProjectManager::Instance().GetOption(opt::kProjectFolder)); };
    hooks.sourceRoot = [](bool build1) {
        return Utf8(ProjectManager::Instance().GetOption(build1 ? opt::kSourceRoot1 : opt::kSourceRoot2));
    };
    hooks.chooseSource = [](const std::string& proposed, const std::string& folder, int titleKind, bool& cancelled) {
        // Only a file of the proposed name is taken (file must exist, hide read-only).
        CSourceDialog dialog(true, "", proposed, 0x1000 | 0x4, SourceFileFilter(proposed));
        if (titleKind) dialog.setWindowTitle(LoadResString(titleKind == 1 ? 61330 : 61331));
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            // An empty path alone would not tell the caller that the user declined, so the flag is
            // set as well.
            cancelled = true;
            return std::string();
        }
        return Utf8(dialog.selectedFiles().front());
    };
    MainTbl* owner = &table;
    // Looks up the active view at the time of the call. An empty file name or a pseudo name
    // accepts whatever that view shows; any other name must match its file, otherwise the answer
    // is false and state is left untouched.
    hooks.viewState = [owner](const std::string& file, ListingHooks::ViewState& state) {
        auto* frame = dynamic_cast<ZepFrameHub*>(owner->owner);
        auto* view = frame ? qobject_cast<CMWinView*>(frame->GetActiveMWinView()) : nullptr;
        CFileItem* text = view && view->Viewer() ? view->Viewer()->TextWindow() : nullptr;
        if (!text || (!file.empty() && !owner->ctrl->IsPseudoName(file) && file != text->GetFileName())) return false;
        state.file = text->GetFileName();
        state.kind = text->GetListingKind();
        state.caret = text->GetCursorLine();
        state.tag = text->BuildTag();
        return true;
    };
}

// Builds bars, viewer and key table but loads no text; OnUpdate has to follow before the view
// shows anything. Without a main frame the view still exists, only without a controller.
CMWinView::CMWinView(const QString& documentPath, QWidget* parent)
    : ZEPCView(viewers_ids::kProgramTemplate, kTemporaryViewId, 0, ZepDockSettings{}, parent),
      m_documentPath(Utf8(documentPath)),
      m_settings(&CMViewWin::Instance()) {
    AddOptionKey(ZepOptionKey(opt::kProgramView));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    // Listens to the user's actions and not to value changes, so setting the bar from code does
    // not scroll the text again. At this signal the bar's value is still the old one, which is why
    // sliderPosition is passed on.
    connect(m_vbar, &QScrollBar::actionTriggered, this, [this](int action) {
        static const std::map<int, int> codes = {{QAbstractSlider::SliderSingleStepSub, 0},
                                                 {QAbstractSlider::SliderSingleStepAdd, 1},
                                                 {QAbstractSlider::SliderPageStepSub, 2},
                                                 {QAbstractSlider::SliderPageStepAdd, 3},
                                                 {QAbstractSlider::SliderMove, 5},
                                                 {QAbstractSlider::SliderToMinimum, 6},
                                                 {QAbstractSlider::SliderToMaximum, 7}};
        auto it = codes.find(action);
        if (it != codes.end()) m_viewer->OnVScroll(it->second, m_vbar->sliderPosition());
    });
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int value) { m_viewer->OnHScroll(5, value); });
    TakeMainFrameLink();
    m_viewer = std::make_unique<CMViewer>();
    m_viewer->SetFont(this, m_settings->font, m_settings->tabWidth);
    m_viewer->SetColors(m_settings->colours);
    // When the viewer reports an edge, more of the listing is loaded and the move is repeated.
    m_viewer->m_onEdge = [this](int type) { ExtendListing(type, true); };
    // The keys come from the program view's accelerator table.
    if (QMenu* keys = ZepCommandTable::Instance().LoadMenu(408, this)) {
        for (QAction* a : keys->actions())
            if (QMenu* sub = a->menu())
                for (QAction* item : sub->actions())
                    if (!item->shortcut().isEmpty())
                        m_keys[item->shortcut()[0].toCombined()] = item->data().toUInt();
        delete keys;
    }
    const std::size_t at = m_documentPath.find("@@");
    // For "a.c@@Src" the marker is at 3, so the tag starts at 5 and is "Src".
    if (at != std::string::npos) m_documentTag = m_documentPath.substr(at + 2);
    // Named before its first paint: its tab shows the name from the start.
    ApplyTitleMode();
}

CMWinView::~CMWinView() = default;

void CMWinView::TakeMainFrameLink() {
    if (auto* frame = GetFrameHub()) {
        mainTable = frame->ListingTable(0);
        messageTarget = frame->HubWindow();
    }
}

ProgCtrl* CMWinView::Controller() { return mainTable ? mainTable->ctrl.get() : nullptr; }

// The tag in the document's own path goes before the one the main table currently holds.
std::string CMWinView::CurrentTag() {
    if (!m_documentTag.empty()) return m_documentTag;
    return mainTable ? Utf8(mainTable->text) : std::string();
}

// The area left for text, without the strips of the two scroll bars; resizeEvent places the bars
// to match.
QRect CMWinView::ClientRect() const {
    return QRect(0, 0, width() - m_vbar->sizeHint().width(), height() - m_hbar->sizeHint().height());
}

int CMWinView::HScrollLimit() { return m_hbar->maximum(); }

std::string CMWinView::TextName() const {
    CFileItem* t = m_viewer->TextWindow();
    return t ? t->GetFileName() : std::string();
}

void CMWinView::resizeEvent(QResizeEvent*) {
    const int vw = m_vbar->sizeHint().width(), hh = m_hbar->sizeHint().height();
    m_vbar->setGeometry(width() - vw, 0, vw, height() - hh);
    m_hbar->setGeometry(0, height() - hh, width() - vw, hh);
    // Before OnUpdate there is no text to lay out, so only the bars are placed.
    if (m_initialised) m_viewer->OnSize();
}

// Loads the document and builds the header. A path starting with '#' opens as kind 3, text already
// present keeps its kind, a pseudo name gives 3 and everything else 1. This is also what lets
// resizeEvent reach the viewer from now on.
void CMWinView::OnUpdate() {
    m_initialised = true;
    const std::string path = m_documentPath;
    int mode = 1;
    ProgCtrl* ctrl = Controller();
    if (!path.empty() && path[0] == '#')
        mode = 3;
    else if (m_viewer->TextWindow())
        mode = m_viewer->TextWindow()->GetListingKind();
    else if (ctrl && ctrl->IsPseudoName(path))
        mode = 3;
    m_viewer->UpdateFileAndData(path, mode, -1, false, false);
    // The kind is read back from the loaded text, so that m_mode and the header follow what is
    // really shown rather than what was asked for.
    m_mode = m_viewer->TextWindow() ? m_viewer->TextWindow()->GetListingKind() : mode;
    // The width is written into the settings object that the views share, so the last updated view
    // decides it for later headers.
    m_settings->header.labelWidth = m_viewer->TextWindow() && m_viewer->TextWindow()->Is64Bit() ? 140 : 100;
    CHeaderEnv header = m_settings->header;
    m_viewer->CreateHeader(this, header, m_mode);
    DispCompleted = true;
}

// Turns the view into a disassembly placed at an address. Only a row with exactly this address is
// taken; if there is no table or no such row, the view shows row 0.
void CMWinView::ShowDisassemblyAt(std::uint64_t address) {
    ProgCtrl* ctrl = Controller();
    if (!ctrl) return;
    // The title doubles as a mark: ApplyTitleMode leaves a view with this title alone, so changing
    // it there or here alone would break that.
    setWindowTitle(QStringLiteral("逆ASM"));
    // Kept for SaveViewInfo, which records a disassembly by address.
    m_disasmAddress = address;
    m_viewer->UpdateFileAndData(ctrl->PseudoName(), 3, -1, true, false);
    m_mode = 3;
    CHeaderEnv header = m_settings->header;
    m_viewer->CreateHeader(this, header, m_mode);
    int row = 0;
    if (ProgTbl* table = ctrl->FindTblOfAdr(address, true, std::string()))
        for (int r = 0; r < table->GetLineCount(); ++r) {
            std::uint64_t a = 0;
            if (table->GetAsmRowAdr(r, a) && a == address) {
                row = r;
                break;
            }
        }
    m_viewer->ScrollToLine(row);
    update();
}

void CMWinView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The widget is declared opaque, so Qt does not clear it and the background has to be filled
    // here.
    p.fillRect(ClientRect(), Qt::white);
    m_viewer->DrawTextW(p);
    // Checked at each paint, so a changed path option reaches the title with the next repaint; it
    // does nothing while the option is the same.
    ApplyTitleMode();
}

// Mode 0 shows the bare file name, other modes the path as given. The tag is put back in lower
// case: "/src/Main.c@@Src" becomes "Main.c@@src" in mode 0.
void CMWinView::ApplyTitleMode() {
    if (m_settings->pathDisplay != m_appliedTitleMode && windowTitle() != QStringLiteral("逆ASM")) {
        m_appliedTitleMode = m_settings->pathDisplay;
        std::string name = m_documentPath, tag;
        SplitTaggedPath(m_documentPath, name, tag);
        if (m_appliedTitleMode == 0) name = QFileInfo(QString::fromStdString(name)).fileName().toStdString();
        for (char& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!tag.empty() && name.find("@@") == std::string::npos) name += "@@" + tag;
        setWindowTitle(QString::fromStdString(name));
    }
}

// Shows the same file in another mode, at the line that corresponds to the cursor or, with
// useMarkedLine, to the marked line. Mode 0 keeps the present one. The view is changed only after
// the conversion has succeeded, so a failure leaves the old listing on screen.
void CMWinView::LoadListing(int mode, bool reload, bool pcValue, bool useMarkedLine) {
    CFileItem* text = m_viewer->TextWindow();
    ProgCtrl* ctrl = Controller();
    if (!ctrl || !text) return;
    if (mode == 0) mode = m_mode;
    const int requested = useMarkedLine ? text->markedLine : text->GetCursorLine();
    // The code is shared with earlier calls; cleared here, a value seen after ConvertLine comes
    // from this request.
    ctrl->errorCode = 0;
    const std::string name = text->GetFileName(), tag = text->BuildTag();
    ProgTbl* table = ctrl->FindTblOfFile(name, tag);
    int line = 0;
    if (reload || requested != 0) {
        if (!table) table = ctrl->OpenTblOfFile(name, tag, 0, mode, requested);
        if (!table) return;
        if (!table->ConvertLine(text->GetListingKind(), mode, std::max(requested, 0), line, pcValue)) {
            // This code ends the request without a message.
            if (ctrl->errorCode == -10001) return;
            if (ctrl->errorCode != 0)
                ZepMessageBox(QStringLiteral("選択されたモードで表示できません"));
            else if (mode == 2)
                ZepMessageBox(QStringLiteral("MIX表示モードにできません"));
            else if (mode == 3)
                ZepMessageBox(QStringLiteral("ASM表示モードにできません"));
            return;
        }
    }
    const std::string title = MakeTaggedPath(name, tag);
    m_viewer->UpdateFileAndData(title, mode, line, true, false);
    m_mode = mode;
    m_viewer->ShowLine(line);
    CHeaderEnv header = m_settings->header;
    m_viewer->CreateHeader(this, header, mode);
    m_viewer->OnHScroll(4, 0);
    if (CFileItem* t = m_viewer->TextWindow()) t->MoveCursor(4, std::max(m_viewer->VisibleLines(), 1), 0);
    update();
}

// Gets more rows when a move runs past the loaded listing. Types 1, 5 and 13 go down, 2, 6 and 14
// up, others do nothing; 5 and 6 are pages, 13 and 14 come from the wheel. Returns 0 when it
// moved, extended or had nothing to do, and -1 when no more could be had; ReloadListing ends its
// loop on that.
int CMWinView::ExtendListing(int type, bool repeat) {
    CFileItem* text = m_viewer->TextWindow();
    ProgCtrl* ctrl = Controller();
    if (!ctrl || !text || text->GetLineCount() == 0) return 0;
    ProgTbl* table = ctrl->FindTblOfFile(text->GetFileName(), text->BuildTag());
    if (!table) return 0;
    const bool down = type == 1 || type == 5 || type == 13;
    if (!down && type != 2 && type != 6 && type != 14) return 0;
    const int v = std::max(m_viewer->VisibleLines(), 1);
    if (type == 5 || type == 6) {
        const int oldTop = text->GetTopLine();
        text->MoveCursor(1, v, type == 5 ? v : -v);
        text->edgeStatus = 0;
        // The page still fitted into the rows already loaded, so nothing has to be fetched.
        if (text->GetTopLine() != oldTop) {
            m_viewer->UpdateScrollPos();
            update();
            return 0;
        }
        // Kind 1 is not extended by assembler pages, so a page that cannot move means the end.
        if (text->GetListingKind() == 1) return -1;
    } else if (text->GetListingKind() == 1) {
        return 0;
    }
    std::uint64_t topAddress = 0;
    // Row numbers change when rows are added in front, so the old place is remembered by its
    // address.
    table->GetAdrOfLine(text->GetTopLine(), topAddress, false);
    const bool topAsm = text->GetListingKind() == 2 && text->GetLineKind(text->GetTopLine()) == 1;
    const int oldCount = text->GetLineCount();
    const int step = (type == 13 || type == 14) ? 3 : 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int result = 0, found = -1;
    if (down) {
        result = table->NextAsmPage();
    } else {
        // One step back may not give a listing that holds the old top address again, so up to six
        // are tried. The row found is used below to place the text.
        for (int attempt = 0, units = 4; attempt < 6; ++attempt, units += 2) {
            result = table->PrevAsmPage();
            if (result != 0) break;
            const int rc = table->GetLineOfAdr(found, topAddress, text->GetListingKind());
            if (rc == 0 || rc == 17 || rc == 18) break;
        }
    }
    // Restored before the messages below, so that no box opens under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (result != 0) {
        // A positive error code gets the general message. Otherwise the end or start of the source
        // is announced, except for results 151 to 154, which stay silent.
        if (ctrl->errorCode > 0)
            ZepMessageBox(QStringLiteral("表示できません"));
        else if (result < 151 || result > 154)
            ZepMessageBox(down ? QStringLiteral("ｿｰｽの末尾です") : QStringLiteral("ｿｰｽの先頭です"));
        ctrl->errorCode = 0;
        return -1;
    }
    ctrl->errorCode = 0;
    const int oldTop = text->GetTopLine();
    text->LoadText(nullptr, text->GetListingKind(), oldTop, false, text->BuildTag());
    text->SetTopLine(oldTop);
    if (down) {
        // The move that hit the edge is made again now that rows exist below. The edge flag is
        // cleared so that this second move does not ask for another extension.
        if (repeat) {
            m_viewer->MoveCursor(type == 5 ? 5 : type == 13 ? 13 : 1, 0, false);
            text->edgeStatus = 0;
        }
        std::uint64_t nowTop = 0;
        table->GetAdrOfLine(text->GetTopLine(), nowTop, false);
        // If the top now lies at a lower address than before, the view goes to the added rows
        // instead. With 200 old rows, 260 new ones, step 1 and 40 visible, the top becomes
        // min(201, 220) = 201.
        if (nowTop < topAddress && text->GetLineCount() > oldCount) {
            text->SetTopLine(std::min(oldCount + step, text->GetLineCount() - v));
            text->SetCursorRow(v - 1);
        }
    } else if (type == 2 || type == 14) {
        if (topAsm) {
            text->SetTopLine(0);
            text->SetCursorRow(0);
        } else if (found - step - 1 > 0) {
            // Puts the view just above the old top: found at row 58 with step 1 the new top is 56,
            // with the wheel's step of 3 it is 54.
            text->SetTopLine(found - step - 1);
            text->SetCursorRow(0);
        }
    }
    m_viewer->UpdateScrollPos();
    update();
    return 0;
}

// Reads the listing again and returns to the same top line and cursor row. If the table cannot be
// opened or the assembler page cannot be reloaded, the old text stays.
void CMWinView::ReloadListing() {
    CFileItem* text = m_viewer->TextWindow();
    ProgCtrl* ctrl = Controller();
    if (!ctrl || !text) return;
    const int top = text->GetTopLine(), row = text->GetCursorRow();
    const int before = text->GetLineCount();
    ProgTbl* table = ctrl->OpenTblOfFile(text->GetFileName(), text->BuildTag(), 0, text->GetListingKind(), 0);
    if (!table) return;
    if (text->GetListingKind() == 1) {
        table->HoldsFile(text->GetFileName(), text->BuildTag());  // re-reads a changed file
    } else if (table->ReloadAsmPage() != 0) {
        return;
    }
    const std::string name = text->GetFileName();
    text->LoadText(text->GetListingKind() == 1 ? name.c_str() : nullptr, text->GetListingKind(), 0, true,
                   text->BuildTag());
    if (text->LineCut()) ZepMessageBox(61329);
    // The reloaded listing may be shorter than the one the user had built up by scrolling. Each
    // call pages through the loaded rows first and fetches more only at their end, so it may take
    // several to reach the old length; -1 stops the loop.
    while (text->GetLineCount() < before && text->GetListingKind() != 1)
        if (ExtendListing(5, false) != 0) break;
    // Restored after the loop, because extending moves both.
    text->SetTopLine(top);
    text->SetCursorRow(row);
    m_viewer->OnHScroll(4, 0);
    m_viewer->UpdateScrollPos();
    update();
}

void CMWinView::OnZEPFind(const findParam& param) {
    FindInListing(Utf8(param.text), param.searchDown, param.matchCase);
}

// Searches from the cursor line and selects the hit. Works only for kind 1 listings, and not for a
// table of source kind 4; in the other cases it returns without a message.
void CMWinView::FindInListing(const std::string& pattern, bool forward, bool matchCase) {
    CFileItem* text = m_viewer->TextWindow();
    ProgCtrl* ctrl = Controller();
    if (!ctrl || !text) return;
    ProgTbl* table = ctrl->FindTblOfFile(text->GetFileName(), text->BuildTag());
    if (!table || table->SourceKind() == 4 || text->GetListingKind() != 1) return;
    // The table compares bytes in the text's own encoding, and the selection's length below is
    // counted in those bytes, so the pattern is converted first.
    const std::string searched = text->TextEncoding() == 4 ? pattern : Utf8ToCp932(pattern);
    int line = text->GetCursorLine();
    if (line < 0) return;
    int column = 0;
    auto lower = [&](std::string s) {
        if (!matchCase)
            for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    int sl = 0, sc = 0, el = 0, ec = 0;
    const bool selected = m_viewer->GetSelection(sl, sc, el, ec);
    // A repeated search must not find the selected hit again. With the selection starting at
    // column 8, a forward search starts at 9 and a backward one at 7. This applies while the new
    // pattern is contained in the last one.
    if (!m_lastSearch.empty() && lower(m_lastSearch).find(lower(searched)) != std::string::npos && selected)
        column = forward ? sc + 1 : sc - 1;
    else if (!forward && !selected)
        column = -2;
    m_lastSearch = searched;
    const int rc = table->SearchStr(searched, line, column, forward ? 0 : 1, matchCase);
    if (rc == 0 && column >= 0) {
        text->SetSelStart(column, line);
        text->SetSelEnd(column + int(searched.size()), line);
        m_viewer->ShowLine(line);
        update();
    } else if (rc == 7) {
        ZepMessageBox(QStringLiteral("メモリ内容への参照が正常に行えないため、検索は使用できません。"));
    } else if (rc != 20) {
        QString message = LoadResString(167);
        message.replace(QStringLiteral("%s"), QString::fromStdString(pattern));
        ZepMessageBox(QStringLiteral("\"") + message + QStringLiteral("\""));
    }
}

void CMWinView::SaveViewInfo(const QString& projectFolder) {
    CFileItem* text = m_viewer->TextWindow();
    const QString path = ProgramViewInfoPath(projectFolder);
    if (!text) {
        // A view without text still leaves a record, an empty one.
        AppendViewStateRecord(path, QByteArray());
        return;
    }
    ProgramViewEntry entry;
    entry.name = QString::fromStdString(text->GetFileName());
    entry.position = std::uint32_t(std::max(text->GetCursorLine(), 0));
    entry.build1 = EndsWith(text->BuildTag(), "Src");
    // The listing is a temporary file of this process: its name alone cannot
    // bring it back, the address under the cursor can.
    if (m_mode == 3 && m_disasmAddress) {
        // The address of the cursor's row is preferred, and the one the view was opened with
        // serves when the row has none.
        std::uint64_t at = m_disasmAddress;
        ProgCtrl* ctrl = Controller();
        if (ProgTbl* table = ctrl ? ctrl->FindTblOfAdr(m_disasmAddress, true, std::string()) : nullptr) {
            std::uint64_t a = 0;
            if (table->GetAsmRowAdr(int(entry.position), a) && a) at = a;
            // The listing has no build tag of its own: the table's program
            // says which build it shows.
            auto* frame = GetFrameHub();
            MainTbl* t = frame ? frame->ListingTable(0) : nullptr;
            // Everything but the comparison program counts as build 1.
            if (t && table->Program()) entry.build1 = table->Program() != t->programs[1].get();
        }
        entry.name = TemporaryListingRecordName(entry.name, at);
    }

    AppendViewStateRecord(path, EncodeProgramViewEntry(entry));
}

// Handles frame notifications one at a time under the handler lock. The lock is recursive, so a
// handler that causes another notification on the same thread does not block itself.
void CMWinView::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, "void __cdecl CMWinView::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
    std::lock_guard<std::recursive_mutex> guard(HandlerLock());
    switch (id) {
    case ZEP_NOTIFY_OPTION_UPDATE:
        m_viewer->UpdateFontAndColors(true);
        update();
        break;
    case ZEP_NOTIFY_FIND: {
        const findParam param = ZepPayload<ZEP_NOTIFY_FIND>(payload);
        OnZEPFind(param);
        break;
    }
    case ZEP_NOTIFY_PROJECT_SAVED: SaveViewInfo(ProjectManager::Instance().GetOption(opt::kProjectFolder)); break;
    default: break;
    }
}

void CMWinView::SendToFrame(unsigned message) {
    if (messageTarget) SendZepMessage(messageTarget, message);
}

// Carries out a command from either the key table or the context menu. True means the id belongs
// to this view, even if there was nothing to act on; false lets keyPressEvent hand the key on.
bool CMWinView::OnCommand(unsigned id) {
    CFileItem* text = m_viewer->TextWindow();
    switch (id) {
    case ZEP_ID_CURSOR_DOWN:
    case ZEP_ID_CURSOR_UP:
        m_viewer->MoveCursor(id == ZEP_ID_CURSOR_DOWN ? 1 : 2, 0, true);
        // The move itself reports the edge. The flag is cleared before extending, since
        // ExtendListing moves the cursor again and a leftover flag would extend once more on the
        // next key.
        if (text && text->edgeStatus) {
            text->edgeStatus = 0;
            ExtendListing(id == ZEP_ID_CURSOR_DOWN ? 1 : 2, true);
        }
        return true;
    // Pages go straight to ExtendListing, which first tries to page within the loaded rows.
    case ZEP_ID_CURSOR_PAGE_DOWN: ExtendListing(5, true); return true;
    case ZEP_ID_CURSOR_PAGE_UP: ExtendListing(6, true); return true;
    case ZEP_ID_CURSOR_RIGHT: m_viewer->HScrollKey(12); return true;
    case ZEP_ID_CURSOR_LEFT: m_viewer->HScrollKey(11); return true;
    case ZEP_ID_CURSOR_HOME: m_viewer->HScrollKey(9); return true;
    case ZEP_ID_CURSOR_END: m_viewer->HScrollKey(10); return true;
    case ZEP_ID_CURSOR_TOP: m_viewer->MoveCursor(7, 0, true); return true;
    case ZEP_ID_CURSOR_BOTTOM: m_viewer->MoveCursor(8, 0, true); return true;
    case ZEP_ID_CURSOR_COPY:
    case ZEP_ID_TEXT_COPY: m_viewer->CopySelection(); return true;
    case ZEP_ID_C_MODE: LoadListing(1, true); return true;
    case ZEP_ID_MIX_MODE_CURSOR:
    case ZEP_ID_MIX_MODE_ASK: LoadListing(2, true); return true;
    // The "EXPANDED" items start from the marked line, the "CURSOR" ones from the cursor, and the
    // "PC" ones pass the pcValue flag to the conversion.
    case ZEP_ID_MIX_MODE_EXPANDED: LoadListing(2, true, false, true); return true;
    case ZEP_ID_MIX_MODE_PC: LoadListing(2, true, true); return true;
    case ZEP_ID_ASM_MODE_CURSOR:
    case ZEP_ID_ASM_MODE_ASK: LoadListing(3, true); return true;
    case ZEP_ID_ASM_MODE_EXPANDED: LoadListing(3, true, false, true); return true;
    case ZEP_ID_ASM_MODE_PC: LoadListing(3, true, true); return true;
    case ZEP_ID_TEXT_RELOAD: ReloadListing(); return true;
    case ZEP_ID_OPEN_SOURCE_FOLDER: {
        if (text) OpenFolderOfFile(QString::fromStdString(text->GetFileName()));
        return true;
    }
    case ZEP_ID_EXTERNAL_EDITOR: {
        if (!text) return true;
        QString program, pattern;
        if (GetExternalEditorOption(program, pattern))
            StartExternalEditor(program, pattern, QString::fromStdString(text->GetFileName()),
                                text->GetCursorLine() + 1, EndsWith(text->BuildTag(), "Src"), Editors());
        return true;
    }
    default: return false;
    }
}

bool CMWinView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The view's keys win over the frame's shortcuts.
        auto* key = static_cast<QKeyEvent*>(e);
        // Accepting the override makes Qt deliver the key as a normal key press instead of firing
        // a shortcut. This takes in every combination with Ctrl, not only those in m_keys, so
        // keyPressEvent has to deal with them.
        if (m_keys.count(key->keyCombination().toCombined()) || key->key() == Qt::Key_F3 ||
            (key->modifiers() & Qt::ControlModifier)) {
            e->accept();
            return true;
        }
    }
    return ZEPCView::event(e);
}

void CMWinView::keyPressEvent(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (ctrl && e->key() == Qt::Key_F) return SendToFrame(ZEP_ID_FIND_DIALOG);
    // These two end here: event has already kept them from the frame's shortcuts, and returning
    // leaves the key press accepted.
    if (ctrl && (e->key() == Qt::Key_G || e->key() == Qt::Key_S)) return;
    if (!ctrl && e->key() == Qt::Key_F3) return SendToFrame(e->modifiers() & Qt::ShiftModifier ? ZEP_ID_FIND_PREVIOUS : ZEP_ID_FIND_NEXT);
    auto it = m_keys.find(e->keyCombination().toCombined());
    if (it != m_keys.end() && OnCommand(it->second)) return;
    ZEPCView::keyPressEvent(e);
}

void CMWinView::mousePressEvent(QMouseEvent* e) {
    setFocus();
    // A plain click would drop the selection before it could be dragged, so it is not passed on.
    if (e->button() == Qt::LeftButton && m_viewer->HitSelection(e->position().toPoint()) && !m_viewer->MouseSelecting())
        return;  // a drag of the selected text
    m_viewer->OnClickAt(e->buttons(), e->position().toPoint());
}

void CMWinView::mouseReleaseEvent(QMouseEvent* e) { m_viewer->OnLButtonUp(e->position().toPoint()); }
void CMWinView::mouseMoveEvent(QMouseEvent* e) { m_viewer->OnMouseMove(e->position().toPoint()); }
void CMWinView::mouseDoubleClickEvent(QMouseEvent* e) { m_viewer->OnDblClk(e->position().toPoint()); }

void CMWinView::wheelEvent(QWheelEvent* e) {
    const bool up = e->angleDelta().y() > 0;
    // The wheel uses its own codes, 13 and 14, which ExtendListing treats with a step of 3 instead
    // of 1.
    m_viewer->MoveCursor(up ? 14 : 13, 0, true);
    if (CFileItem* text = m_viewer->TextWindow()) {
        // Taken and cleared before extending, so that the edge is handled once. Value 5 stands for
        // the lower edge and 6 for the upper.
        const int edge = text->edgeStatus;
        text->edgeStatus = 0;
        if (edge == 5) ExtendListing(13, true);
        if (edge == 6) ExtendListing(14, true);
    }
    e->accept();
}

// Collects what PlanForProgramView needs, stopping at the first thing that is missing. The
// defaults left by an early return matter: without a table the plan offers the source modes
// grayed. Opening the menu may itself open a table for the file.
ProgramViewText CMWinView::MenuTextState() {
    ProgramViewText t;
    CFileItem* text = m_viewer->TextWindow();
    ProgCtrl* ctrl = Controller();
    if (!text) return t;
    t.kind = text->GetListingKind();
    const std::string& file = text->GetFileName();
    if (ctrl && ctrl->IsPseudoName(file)) {
        t.disassemblyFile = true;
        return t;
    }
    ProgTbl* table = ctrl ? ctrl->OpenTblOfFile(file, text->BuildTag(), 0, t.kind, text->GetCursorLine()) : nullptr;
    if (!table) return t;
    t.hasTable = true;
    t.tableKind = table->GetListKind();
    switch (table->GetSrcMode()) {
        case 0: t.plainText = true; break;
        case 2: t.disassemblyTable = true; break;
        default: {
            ListingSrcInfo info;
            t.sourceInfo = ctrl->GetSrcInfo(MakeTaggedPath(file, text->BuildTag()), info, table->Program()) == 0;
            t.hasCode = info.code1 || info.code2;
        }
    }
    return t;
}

void CMWinView::contextMenuEvent(QContextMenuEvent* e) {
    CPopupMenu menu;
    if (!menu.LoadForText(this)) return;
    PopupMenuPlan plan = PlanForProgramView(MenuTextState());
    // Set after the plan is made, since the planning functions know nothing of the selection.
    EnableCopy(plan, m_viewer->HasSelection());
    menu.Apply(plan);
    if (const int id = menu.Track(this, e->globalPos())) OnCommand(unsigned(id));
}

// The opener is read from the profile at each call, with xdg-open as the default. The frame's
// startProcess service is used when one is installed; otherwise the process is started detached.
void OpenFolderOfFile(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    platform::ProfileFile profile(platform::ConfigFolder() / "Quarrin.ini");
    const QString opener = QString::fromStdString(profile.GetString("path info", "opener", "xdg-open"));
    if (GetFrameServices().startProcess)
        GetFrameServices().startProcess(opener, {folder}, folder);
    else
        QProcess::startDetached(opener, {folder});
}

// Must run before the first program view is opened through the document manager. The services look
// up the frame and its tables at each call, so they may be installed before a frame exists and
// then fail softly.
void RegisterProgramViewFactory() {
    ZepDocManager::Instance().RegisterViewFactory(viewers_ids::kProgramTemplate,
                                                  [](ZepDocument& document) -> QWidget* {
                                                      auto* view = new CMWinView(document.PathName());
                                                      // Loads the text before the view is handed over, as
                                                      // the constructor alone leaves it empty.
                                                      view->OnUpdate();
                                                      return view;
                                                  });
    FrameServices& s = GetFrameServices();
    s.resolveSourcePath = [](int table, const QString& path, bool& cancel, int build) -> QString {
        auto* frame = GetFrameHub();
        MainTbl* t = frame ? frame->ListingTable(table == 0 ? 0 : 1) : nullptr;
        if (!t || !t->ctrl) return {};
        const std::string tagged = Utf8(path);
        const std::string local = t->ctrl->ResolveSourcePath(tagged, true, &cancel, true, build);
        // Table 0 gets its result with the build tag put back on; for the other table the bare
        // local path is returned.
        if (local.empty() || table != 0) return QString::fromStdString(local);
        std::string name, tag;
        SplitTaggedPath(tagged, name, tag);
        return QString::fromStdString(MakeTaggedPath(local, tag));
    };
    // Finds a start address and opens its listing. The symbol node is asked first, then an address
    // kept in a temporary listing's name, then the source line, counted from 1 for that query. The
    // first that is not 0 is used, and false comes back if none is found or the table cannot be
    // opened.
    s.disassemblyOf = [](bool build1, const QString& path, int line, std::uint64_t node, QString& document,
                         std::uint64_t& address) {
        auto* frame = GetFrameHub();
        MainTbl* t = frame ? frame->ListingTable(0) : nullptr;
        ListingProgram* program = t && t->ctrl ? t->programs[build1 ? 0 : 1].get() : nullptr;
        if (!program) return false;
        std::uint64_t a = 0;
        const ZpSymNode* symbol = nullptr;
        CZpProgram& zp = ZPManager::Instance().Program(build1 ? 0 : 1);
        try {
            if (node && zp.reader() && zp.GetSymNodePtrById(node, symbol) && symbol) a = symbol->address;
        } catch (const ZEPException&) {
        }
        std::string name, tag;
        SplitTaggedPath(Utf8(path), name, tag);
        std::uint64_t saved = 0;
        if (!a && ParseTemporaryListingName(QString::fromStdString(name), &saved)) a = saved;
        else if (!a && program->GetDAddress(name, line + 1, a) != 0) a = 0;
        // Opened here so that the table exists when ShowDisassemblyAt looks it up by the same
        // address.
        if (!a || !t->ctrl->OpenTblOfAdr(a, 3, true, program->Tag(), false)) return false;
        document = t->path;
        address = a;
        return true;
    };
    s.showDisassembly = [](QWidget* widget, std::uint64_t address) {
        if (auto* view = qobject_cast<CMWinView*>(widget)) view->ShowDisassemblyAt(address);
    };
    s.showSourceLine = [](QWidget* widget, const QString& file, int line) {
        // The frame passes plain widgets; one that is no program view is ignored.
        auto* view = qobject_cast<CMWinView*>(widget);
        if (!view) return;
        view->Viewer()->UpdateFileAndData(Utf8(file), 1, line, false, false);
        view->Viewer()->ScrollToLine(line);
        view->update();
    };
}
