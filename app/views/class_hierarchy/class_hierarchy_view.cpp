/*
 * Draws one build's classes as boxes with inheritance arrows and carries out what the user asks of
 * them. A refresh has two steps that must run in this order: CreateTree has the layout build its
 * records from the program, and ArrangeNodes has them placed and turns them into boxes and arrows.
 * The boxes hold plain pointers to the layout's records, and m_boxes leads from a record back to
 * its box, so the scene is emptied before the records change. Option changes, new projects, the
 * build selector and the reset command each end in this pair of calls.
 */
#include "views/class_hierarchy/class_hierarchy_view.h"

#include "callgraph/callgraph_table.h"
#include "controls/tip_window.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "project/project_manager.h"
#include "core/gui_thread_call.h"
#include "core/frame_hub.h"
#include "project/editor_commands.h"
#include "controls/main_frm_helpers.h"
#include "core/wildcard.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "views/class_hierarchy/class_program.h"
#include "views/class_hierarchy/uml_view_file.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/metrics/metrics_popup_text.h"
#include "zp_program.h"
#include "project/source_popup.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QComboBox>
#include <QCursor>
#include <QGraphicsScene>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

namespace {

constexpr const char* kSignature =
    "void __cdecl class_hierarchy_view::OnZEPNotify(enum ZEPNotifyID,class boost::any &)";

// The size is in pixels, not points, so the caption keeps its height in the fixed box whatever the
// screen's resolution.
QFont BoxFont() {
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(12);
    return f;
}

QString Qs(const std::u16string& s) { return QString::fromStdU16String(s); }

}  // namespace

// Returns a reference to a static function object, so a caller can put another function in its
// place for all views.
std::function<void(const HierarchyMetricsPopupRequest&)>& HierarchyMetricsPopup() {
    // Each item carries both builds' values of its project entry.
    static std::function<void(const HierarchyMetricsPopupRequest&)> popup = [](const HierarchyMetricsPopupRequest& r) {
        MetricsManager& metrics = MetricsManager::get_instance();
        const ProjectMetrics* all = metrics.GetAllDataP(2);
        if (!all || !r.slot) return;
        auto items = [&](const std::vector<HierarchyMetricsLine>& lines) {
            std::vector<MetricsItem> out;
            for (const HierarchyMetricsLine& l : lines) {
                // The entry is used directly as an index, so each line must name a valid entry of
                // the project metrics.
                const ProjectMetricsEntry& e = (*all)[std::size_t(l.entry)];
                out.push_back({std::int32_t(l.captionId), 0, e.value[0], e.value[1]});
            }
            return out;
        };
        // The popup gets pointers to these two locals, which end with this call. An empty list
        // goes as null: with build 2 shown the first pointer is null, the second is set and the
        // mode is 1.
        const std::vector<MetricsItem> first = items(r.first), second = items(r.second);
        metrics.ShowMetricsPopup(*r.slot, r.view, r.first.empty() ? nullptr : &first,
                                 r.second.empty() ? nullptr : &second, r.mode);
    };
    return popup;
}

const QColor HierarchyBoxItem::kBox(0x80, 0xBE, 0xFF), HierarchyBoxItem::kLight(0xF0, 0xF0, 0xFF),
    HierarchyBoxItem::kSelectedBox(0x80, 0xFF, 0x00), HierarchyBoxItem::kSelectedLight(0xF0, 0xFF, 0xF0);

HierarchyBoxItem::HierarchyBoxItem(HierarchyNodeRecord* record, QGraphicsItem* parent)
    : ClassBoxItem(parent), m_record(record) {
    setToolTip(QString());
}

QSizeF HierarchyBoxItem::BoxSize() const { return QSizeF(HierarchyLayout::kBoxWidth, HierarchyLayout::kBoxHeight); }

// This flag only chooses the colours and is separate from Qt's own selected state, so whoever
// changes the selection has to set both.
void HierarchyBoxItem::SetHighlighted(bool on) {
    if (m_highlighted == on) return;
    m_highlighted = on;
    update();
}

void HierarchyBoxItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF r(QPointF(0, 0), BoxSize());
    const QColor box = m_highlighted ? kSelectedBox : kBox, light = m_highlighted ? kSelectedLight : kLight;
    painter->setPen(QPen(box, 2));
    painter->setBrush(light);
    // The pen is 2 wide and centred on the outline; moving the outline in by 1 keeps the stroke
    // inside the box.
    painter->drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    // The band under the caption in the box colour.
    painter->fillRect(QRectF(3, r.height() - 8, r.width() - 6, 5), box);
    painter->setPen(Qt::black);
    painter->setFont(BoxFont());
    const QString caption = Qs(m_record->caption);
    // For a 200 x 40 box this leaves x 6 to 194 and y 2 to 32, so the caption ends just where the
    // band begins. Longer captions lose their middle and keep both ends.
    const QRectF text = r.adjusted(6, 2, -6, -8);
    painter->drawText(text, Qt::AlignCenter,
                      painter->fontMetrics().elidedText(caption, Qt::ElideMiddle, int(text.width())));
}

// Makes no widgets: canvas, scene, selector and tip stay null until OnInitialUpdate, which is why
// many methods test them first.
class_hierarchy_view::class_hierarchy_view(QWidget* parent)
    : ZEPFormView(class_hierarchy_ids::kHierarchyFormTemplate, kObserverId,
                  class_hierarchy_ids::kHierarchyIcon, ZepDockSettings{}, parent) {
    AddOptionKey(opt::kOtherAssemblies);
    AddOptionKey(opt::kPropertyAccessors);
    AddOptionKey(opt::kEventAccessors);
    AddOptionKey(opt::kHierarchyEmptyClasses);
    m_layout.log = [](const std::string& text) { WriteLog("class_hierarchy_view::CreateTree: %s", text.c_str()); };
    // The layout's box hook makes no graphics item here; ArrangeNodes makes the items once the
    // positions are known.
    m_layout.addBox = [](HierarchyNodeRecord&) { return true; };
}

// The order matters: the view leaves the observers first, then the boxes go, and last the records
// they point to.
class_hierarchy_view::~class_hierarchy_view() {
    Unregister();
    ClearScene();
    m_layout.ClearTree();
}

// HandleNotify calls this for each project that becomes ready, so m_initialised keeps the widgets
// from being made twice.
void class_hierarchy_view::OnInitialUpdate() {
    if (m_initialised) return;
    m_initialised = true;
    m_tip = new CXTPTipWindow2(this);
    m_tip->SetMargins(3, 3);
    m_tip->SetLineSpace(2);
    m_tip->SetTipStyle(6);
    m_tip->hide();
    m_scene = new QGraphicsScene(this);
    m_canvas = new ClassCanvas(this);
    m_canvas->setObjectName(QStringLiteral("classHierarchyCanvas"));
    m_canvas->setScene(m_scene);
    m_canvas->onContextMenu = [this](const QPoint& p, const QPoint& g) { ContextMenu(p, g); };
    m_canvas->onDoubleClick = [this](const QPoint& p) {
        if (HierarchyNodeRecord* r = RecordAt(p)) OpenUmlView(r);
    };
    m_canvas->onTipTimer = [this] { ShowTip(); };
    // The tip stays while the cursor is inside the rectangle ShowClassTip stored for the box; both
    // are in screen coordinates.
    m_canvas->onHover = [this](const QPoint& global) {
        if (m_tip->isVisible() && !m_tipRect.contains(global)) m_tip->HideTipWindow();
    };
    // Follows selection changes made with the mouse. SelectNode blocks this signal and does the
    // same work itself.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        HierarchyNodeRecord* chosen = nullptr;
        for (QGraphicsItem* item : m_scene->selectedItems())
            if (auto* box = dynamic_cast<HierarchyBoxItem*>(item)) chosen = box->Record();
        // The count test comes before operator[], which would otherwise add a null box for an
        // unknown record.
        if (m_selected && m_boxes.count(m_selected)) m_boxes[m_selected]->SetHighlighted(false);
        m_selected = chosen;
        if (chosen) m_boxes[chosen]->SetHighlighted(true);
    });
    m_selector = new QComboBox(this);
    m_selector->setObjectName(QStringLiteral("buildSelector"));
    // The item order is the build index used throughout: 0 is build 1 and 1 is build 2.
    m_selector->addItem(LoadTermString(61218));
    m_selector->addItem(LoadTermString(61219));
    m_selector->setCurrentIndex(0);
    // Being hidden is also state: TwoBuilds reads it to tell whether a comparison is loaded.
    m_selector->hide();
    m_selector->setEnabled(false);
    // Qt sends activated only for a choice by the user, so code that calls setCurrentIndex must
    // set m_programIndex itself.
    connect(m_selector, qOverload<int>(&QComboBox::activated), this, &class_hierarchy_view::OnSelectorChanged);
    m_programIndex = 0;
    PlaceChildren();
}

void class_hierarchy_view::resizeEvent(QResizeEvent* event) {
    ZEPFormView::resizeEvent(event);
    PlaceChildren();
}

// A resize can arrive before OnInitialUpdate, when there is nothing to place yet.
void class_hierarchy_view::PlaceChildren() {
    if (m_canvas) PlaceCornerControl(this, m_canvas, m_selector);
}

bool class_hierarchy_view::Build1Shown() const { return !m_selector || m_selector->currentIndex() == 0; }
// Asks isHidden rather than isVisible, because isVisible would also be false while the view itself
// is not on screen.
bool class_hierarchy_view::TwoBuilds() const { return m_selector && !m_selector->isHidden(); }
bool class_hierarchy_view::LayoutChanged() const { return m_canvas && m_canvas->layoutChanged; }

// A given program takes precedence over the loaded builds; passing null empties the slot and
// returns to them. Nothing is redrawn here, so CreateTree and ArrangeNodes have to follow.
void class_hierarchy_view::UseProgram(std::unique_ptr<ClassProgram> program) {
    m_program = std::move(program);
    m_programGiven = m_program != nullptr;
}

// m_program serves two purposes: it holds the given program, or it is the slot in which
// ClassProgramOfBuild keeps the one for m_programIndex.
ClassProgram* class_hierarchy_view::Program() {
    if (m_programGiven) return m_program.get();
    return ClassProgramOfBuild(m_programIndex, m_program);
}

void class_hierarchy_view::ClearScene() {
    // The map and the selection are emptied before the items are deleted, so a selectionChanged
    // raised on the way finds no old box to recolour.
    m_boxes.clear();
    m_selected = nullptr;
    if (m_scene) m_scene->clear();
}

// Only builds the records; the scene stays empty until ArrangeNodes runs. Without a program or a
// scene the present diagram is left alone.
void class_hierarchy_view::CreateTree() {
    ClassProgram* program = Program();
    if (!program || !m_scene) return;
    ClearScene();
    m_layout.CreateTree(program, m_showWithoutMembers);
}

// Makes all boxes anew from the records, so the selection is dropped and boxes moved by hand
// return to the layout's positions.
void class_hierarchy_view::ArrangeNodes() {
    if (!m_scene) return;
    ClearScene();
    m_layout.ArrangeNodes();
    for (HierarchyNodeRecord* r : m_layout.Placed()) {
        if (!r->hasBox) continue;
        auto* box = new HierarchyBoxItem(r);
        box->setPos(r->x, r->y);
        m_scene->addItem(box);
        m_boxes[r] = box;
    }
    // An arrow needs both ends: if either class has no box, the arrow is left out.
    for (const HierarchyArrow& a : m_layout.Arrows())
        if (m_boxes.count(a.derived) && m_boxes.count(a.base))
            m_scene->addItem(new InheritanceArrowItem(m_boxes[a.derived], m_boxes[a.base]));
    // Uniting with a unit square at the origin makes the scene start at 0,0 or before and never be
    // empty. Bounds from (20,20) to (420,60) give a scene from (0,0) to (420,60) plus kMargin at
    // the right and bottom. Setting the rectangle also lets the scene shrink, which Qt's automatic
    // one never does.
    const QRectF bounds = m_scene->itemsBoundingRect();
    m_scene->setSceneRect(bounds.united(QRectF(0, 0, 1, 1)).adjusted(0, 0, HierarchyLayout::kMargin, HierarchyLayout::kMargin));
    if (m_canvas) {
        m_canvas->layoutChanged = false;
        // The canvas fills the view, so the selector must be raised after it or it would be
        // covered.
        m_canvas->raise();
        m_selector->raise();
    }
}

HierarchyBoxItem* class_hierarchy_view::BoxOf(const HierarchyNodeRecord* record) const {
    auto it = m_boxes.find(record);
    return it == m_boxes.end() ? nullptr : it->second;
}

// The box's record is handed out only if it is among the records the layout has placed now; empty
// space gives null.
HierarchyNodeRecord* class_hierarchy_view::RecordAt(const QPoint& viewportPos) const {
    auto* box = m_canvas ? dynamic_cast<HierarchyBoxItem*>(m_canvas->BoxAt(viewportPos)) : nullptr;
    if (!box) return nullptr;
    for (HierarchyNodeRecord* r : m_layout.Placed())
        if (r == box->Record()) return r;
    return nullptr;
}

// Null, or a record without a box, just clears the selection.
void class_hierarchy_view::SelectNode(HierarchyNodeRecord* record) {
    if (!m_scene) return;
    // Clearing and setting the selection would each run the selectionChanged handler, so the
    // signal is blocked and the highlight and m_selected are kept in step by hand below.
    const QSignalBlocker block(m_scene);
    if (m_selected && BoxOf(m_selected)) BoxOf(m_selected)->SetHighlighted(false);
    m_scene->clearSelection();
    m_selected = nullptr;
    HierarchyBoxItem* box = BoxOf(record);
    if (!box) return;
    box->setSelected(true);
    box->SetHighlighted(true);
    m_selected = record;
    m_canvas->ensureVisible(box, 0, 0);
}

// Searches on from the selected box, or starts afresh when the text has changed. After "List", a
// search for "LIST" goes on from the current hit if case is ignored, but drops the selection and
// starts over if case counts.
void class_hierarchy_view::FindNext(const findParam& request) {
    const bool changed = request.matchCase ? request.text != m_lastFind
                                           : request.text.compare(m_lastFind, Qt::CaseInsensitive) != 0;
    if (changed) SelectNode(nullptr);
    // Both sides are lowered when case is ignored, so the wildcard match and the plain search need
    // no case rule of their own.
    const QString needle = request.matchCase ? request.text : request.text.toLower();
    auto matches = [&](const std::u16string& caption) {
        const QString c = request.matchCase ? Qs(caption) : Qs(caption).toLower();
        return request.useWildcards ? WildcardMatch(c, needle) : c.contains(needle);
    };
    const auto& placed = m_layout.Placed();
    // Stays -1 when nothing is selected, which is how FindNextBox learns that there is no starting
    // box.
    int selected = -1;
    for (int i = 0; i < int(placed.size()); ++i)
        if (placed[i] == m_selected) selected = i;
    const int next = FindNextBox(placed, selected, request.searchDown, matches);
    // A negative result means no match, and the selection stays as it is at this point.
    if (next >= 0) SelectNode(placed[next]);
    m_lastFind = request.text;
}

// The index must be set before CreateTree, because Program picks the build by it. Metrics are
// shown again only if they were asked for earlier, since their list depends on the build.
void class_hierarchy_view::OnSelectorChanged(int index) {
    m_programIndex = index == 1 ? 1 : 0;
    CreateTree();
    ArrangeNodes();
    if (m_popupVisible) ShowMetrics();
}

bool class_hierarchy_view::OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t* result) {
    if (result) *result = 0;
    // Posted by HandleNotify. The rebuild uses m_showWithoutMembers as last read and does not ask
    // for the option again.
    if (message == kRebuildMessage) {
        CreateTree();
        ArrangeNodes();
        if (m_popupVisible) ShowMetrics();
        return true;
    }
    return message == ZEP_WM_CLOSE_METRICS_POPUP;
}

// Option updates this view has no interest in are dropped before the trace starts. The work on the
// owner thread uses the sender's payload by reference, so it has to be finished before this method
// returns.
void class_hierarchy_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    if (!IsOptionKeyRelevant(id, payload)) return;
    ZepNotifyTrace trace(id, kSignature);
    // The build's ready notification comes from the analysis thread; the
    // tree and its scene are widgets, so the work runs on their thread.
    CallOnOwnerThread(this, [&] { HandleNotify(id, payload); }, [this] { return IsLeaving(); });
}

void class_hierarchy_view::HandleNotify(ZEPNotifyID id, std::any& payload) {
    // The mutex is recursive, so a notification sent from inside a handler can come back to this
    // view on the same thread without blocking.
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    switch (id) {
        // This may come before the widgets exist; CreateTree and ArrangeNodes then return at once,
        // but the option is remembered for the first project.
        case ZEP_NOTIFY_OPTION_UPDATE:
            m_showWithoutMembers = ProjectManager::Instance().GetOption(opt::kHierarchyEmptyClasses) == QLatin1String("True");
            CreateTree();
            ArrangeNodes();
            if (m_popupVisible) ShowMetrics();
            break;
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY:
            // Must come first: the selector used below is null until the widgets are made.
            OnInitialUpdate();
            m_showWithoutMembers = ProjectManager::Instance().GetOption(opt::kHierarchyEmptyClasses) == QLatin1String("True");
            // A single build puts the selector back to build 1. A comparison leaves the index
            // alone, so the build chosen last stays shown.
            if (id == ZEP_NOTIFY_ANALYZE_PROJECT_READY) {
                m_selector->hide();
                m_selector->setEnabled(false);
                m_selector->setCurrentIndex(0);
                m_programIndex = 0;
            } else {
                m_selector->show();
                m_selector->setEnabled(true);
                m_selector->raise();
            }
            CreateTree();
            ArrangeNodes();
            RestoreUmlViews();
            DispCompleted = true;
            break;
        case ZEP_NOTIFY_VIEW_REBUILD:
        case ZEP_NOTIFY_NARROWING_SWITCHED:
            PostZepMessage(this, kRebuildMessage);
            break;
        case ZEP_NOTIFY_FIND:
            FindNext(ZepPayload<ZEP_NOTIFY_FIND>(payload));
            break;
        case ZEP_NOTIFY_PROJECT_SAVED: StoreUmlViews(); break;
        default: break;
    }
}

// Writes a view file for the class into the process's temp folder and then sends its path to the
// main frame. The file is written first so that it exists when the frame hears of it.
void class_hierarchy_view::OpenUmlView(HierarchyNodeRecord* record) {
    if (ZPManager::Instance().Analysed().GetProgramKind() == 7 || !record) return;
    const bool two = TwoBuilds(), build1 = Build1Shown();
    const std::u16string buildName = LoadTermString(build1 ? 61218 : 61219).toStdU16String();
    const std::filesystem::path folder(GetProcessTempFolder().toStdString());
    std::filesystem::path path;
    try {
        path = UmlViewFilePath(folder, record->caption, record->id, two, build1, buildName);
        // With two builds loaded and build 2 shown the flags are 1 and 0; with a single build they
        // are 0 and 1.
        WriteUmlViewFile(path, two ? 1 : 0, build1 ? 1 : 0, record->id);
    } catch (const std::filesystem::filesystem_error& e) {
        // If the path or the file fails, the user gets the message, no view is requested and the
        // selection stays.
        WriteLog("class_hierarchy_view::OpenUmlView: %s", e.what());
        ZepMessageBox(QString::fromStdString(e.what()));
        return;
    }
    ZEPNotify_ViewUMLClassParam request;
    request.classes.push_back({two ? 1 : 0, build1 ? 1 : 0, record->id, QString::fromStdString(path.string())});
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_VIEW_UML_CLASS>(request, ZEP_OBSERVER_MAINFRAME, false, 0);
    SelectNode(record);
}

// Brings back the UML views kept in the project folder and asks the main frame for all of them in
// a single notification. Without a project folder or stored views nothing is sent.
void class_hierarchy_view::RestoreUmlViews() {
    const QString workspace = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    if (workspace.isEmpty()) return;
    // The leading :: is needed: inside the class the plain name finds this method, not the free
    // function.
    const auto views = ::RestoreUmlViews(GetProcessTempFolder().toStdString(), workspace.toStdString(),
                                         ProjectMode.load() == ZEP_MODE_COMPARE,
                                         LoadTermString(61218).toStdU16String(), LoadTermString(61219).toStdU16String());
    if (views.empty()) return;
    ZEPNotify_ViewUMLClassParam request;
    for (const RestoredUmlView& v : views)
        request.classes.push_back({v.twoBuilds, v.build1, v.classId, QString::fromStdString(v.path.string())});
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_VIEW_UML_CLASS>(request, ZEP_OBSERVER_MAINFRAME, false, 0);
}

// Runs when the project is saved. Failures come back as texts and go to the output list one by one
// instead of ending the save.
void class_hierarchy_view::StoreUmlViews() {
    const QString workspace = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    if (workspace.isEmpty()) return;
    for (const std::string& failure : ::StoreUmlViews(GetProcessTempFolder().toStdString(), workspace.toStdString()))
        SendOutputMessageList(QString::fromStdString(failure), 1);
}

// The same lines go into the first list for build 1 or the second for build 2. The slot points to
// m_metricsPopup, so the popup made on first use is kept by the view.
void class_hierarchy_view::ShowMetrics() {
    HierarchyMetricsPopupRequest request;
    request.view = this;
    request.slot = &m_metricsPopup;
    const auto& lines = HierarchyMetricsLines();
    std::vector<HierarchyMetricsLine> items(lines.begin(), lines.end());
    if (!Build1Shown()) {
        request.second = items;
        request.mode = 1;
    } else {
        request.first = items;
    }
    m_popupVisible = true;
    // An empty function is allowed and just shows nothing.
    if (HierarchyMetricsPopup()) HierarchyMetricsPopup()(request);
}

void class_hierarchy_view::ShowTip() {
    if (!m_canvas) return;
    // Stopping the timer gives one tip for each rest of the cursor.
    m_canvas->TipTimer().stop();
    HierarchyNodeRecord* record = RecordAt(m_canvas->viewport()->mapFromGlobal(m_canvas->TipPoint()));
    if (!record) return;
    // A class without a caption is titled with its id, so id 4711 reads "4711".
    const QString title = record->caption.empty() ? QString::number(record->id) : Qs(record->caption);
    // The class is selected only if a tip was really shown. BoxOf can be dereferenced because
    // RecordAt came from a box in the scene, and ArrangeNodes enters each of those in m_boxes.
    if (ShowClassTip(*m_tip, *m_canvas, *BoxOf(record), record->id, !Build1Shown(), title, m_tipRect))
        SelectNode(record);
}

void class_hierarchy_view::ContextMenu(const QPoint& viewportPos, const QPoint& global) {
    if (m_canvas) m_canvas->TipTimer().stop();
    if (m_tip) m_tip->HideTipWindow();
    // The previous menu lives until now so that LastMenu can return it. The QPointer turns null on
    // deletion, so it stays null if loading fails.
    delete m_menu;
    QMenu* menu = LoadContextPopup(412, this);
    if (!menu) return;
    m_menu = menu;
    HierarchyNodeRecord* record = RecordAt(viewportPos);
    HierarchyMenuInput in;
    in.onBox = record != nullptr;
    in.build1ProgramKind = ZPManager::Instance().Analysed().GetProgramKind();
    in.layoutChanged = LayoutChanged();
    QString editor, arguments;
    in.externalEditor = GetExternalEditorOption(editor, arguments);
    if (record) {
        if (ClassProgram* program = Program()) {
            std::string path;
            int line = 0;
            in.hasDeclaration = program->DeclSource(record->id, path, line);
            const std::uint64_t nameId = program->NameId(record->id);
            ZepFrameHub* frame = GetFrameHub();
            CCallGraphTable* table = frame ? frame->GraphStore() : nullptr;
            // Set only when a class graph exists and lacks this name; without a graph the input
            // keeps its default.
            if (table && table->ClassGraph() && !table->ClassGraph()->FindNode(nameId)) in.notInClassGraph = true;
        }
    }
    ApplyMenuEdits(menu, HierarchyMenuEdits(in), LoadTermString(94));
    // Zero means the menu was closed without a choice, and no command runs.
    int command = 0;
    if (menuChooser) {
        command = menuChooser(menu);
    } else if (QAction* chosen = menu->exec(global)) {
        command = chosen->data().toInt();
    }
    if (command) RunCommand(command, record, viewportPos);
}

// The record is null when the menu was opened on empty space, so each command must cope with that.
void class_hierarchy_view::RunCommand(int command, HierarchyNodeRecord* record, const QPoint& viewportPos) {
    ClassProgram* program = Program();
    const std::int32_t buildFlag = record ? (Build1Shown() ? 1 : 0) : 1;
    // Sends the class to another view by its name id, not its class id. With build 2 shown
    // buildFlag is 0 and secondBuild becomes 1. Without a record, a program or a name id nothing
    // is sent.
    auto jump = [&](ZEPNotifyID id, int target) {
        if (!record || !program) return;
        const std::uint64_t nameId = program->NameId(record->id);
        if (!nameId) return;
        ZEPNotify_FindListParam p;
        // The hub's payload names the second build; build 1 is 0.
        p.secondBuild = buildFlag ? 0 : 1;
        p.nodeIds = {nameId};
        ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_RELATION_NODES, ZEP_NOTIFY_FIND_CLASS_LIST>(
            id, p, target, false, 0);
    };
    switch (command) {
        case ZEP_ID_UML_DESELECT:
            SelectNode(nullptr);
            break;
        case ZEP_ID_UML_RESET:
            CreateTree();
            ArrangeNodes();
            break;
        case ZEP_ID_CLASS_RELATION_GRAPH: jump(ZEP_NOTIFY_FIND_RELATION_NODES, ZEP_OBSERVER_CLASS_RELATION_GRAPH); break;
        case ZEP_ID_UML_JUMP_CLASS_LIST: jump(ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_OBSERVER_CLASS_LIST); break;
        case ZEP_ID_UML_JUMP_CLASS_DIAGRAM:
            // Choosing from the menu moved the cursor; this puts it back where the menu was
            // opened.
            QCursor::setPos(m_canvas->viewport()->mapToGlobal(viewportPos));
            OpenUmlView(record ? record : RecordAt(viewportPos));
            break;
        case ZEP_ID_PROGRAM_VIEW:
        case ZEP_ID_EXTERNAL_EDITOR:
            if (record && program) {
                ZEPNotify_SourcePosition pos;
                std::string path;
                int line = 0;
                // Without a known declaration the path and line keep their defaults, and the
                // request still goes out with the class id.
                if (program->DeclSource(record->id, path, line)) {
                    pos.path = QString::fromStdString(path);
                    pos.line = line;
                }
                pos.nodeId = record->id;
                OpenSourcePopUp(record->id, pos, buildFlag == 1, command == ZEP_ID_EXTERNAL_EDITOR);
            }
            break;
        case ZEP_ID_SHOW_METRICS: ShowMetrics(); break;
        default: break;
    }
}
