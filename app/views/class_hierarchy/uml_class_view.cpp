/*
 * Shows one class with its direct bases and directly derived classes as boxes joined by arrows. A
 * notification brings the class id and the build; CreateClassData then rebuilds the scene from
 * that build's relations, and PlaceClassNodes has to follow it, since new boxes have no position
 * yet. Presses and right clicks are resolved through BoxRecordAt and IsValidSourceForSelect into
 * m_selection, which RunCommand uses for jumps and for opening the source. The scene owns the
 * boxes, while the maps, m_classBox and m_highlightBox merely point at them, so ClearDiagram
 * resets them together.
 */
#include "views/class_hierarchy/uml_class_view.h"

#include "callgraph/callgraph_table.h"
#include "controls/tip_window.h"
#include "framework/doc_templates.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "project/editor_commands.h"
#include "core/frame_hub.h"
#include "views/class_hierarchy/class_program.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "project/source_popup.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace {

constexpr const char* kSignature = "void __cdecl uml_class_view::OnZEPNotify(enum ZEPNotifyID,class boost::any &)";
// Green marks the class being shown, blue its bases and derived classes. The light tone is the
// other end of each gradient.
const QColor kClassBox(0x80, 0xFF, 0x00), kClassLight(0xF0, 0xFF, 0xF0);
const QColor kRelatedBox(0x80, 0xBE, 0xFF), kRelatedLight(0xF0, 0xF0, 0xFF);

QString Qs(const std::u16string& s) { return QString::fromStdU16String(s); }

}  // namespace

// Partly transparent, so the section's gradient stays visible under a highlighted row.
const QColor UmlBoxItem::kHighlight(0x00, 0xFF, 0xFF, 160);

QFont UmlBoxItem::TitleFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not grow with the screen's dpi, so the title keeps fitting the fixed
    // title band.
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

QFont UmlBoxItem::RowFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    return f;
}

// Measures with the same fonts that paint uses; if the two differed, texts would no longer fit the
// computed width.
UmlTextMetrics UmlBoxItem::Metrics() {
    UmlTextMetrics m;
    const QFontMetrics title(TitleFont()), row(RowFont());
    // The font metrics are captured by copy because the locals are gone when the box is measured.
    m.titleWidth = [title](const std::u16string& s) { return title.horizontalAdvance(Qs(s)); };
    m.rowWidth = [row](const std::u16string& s) { return row.horizontalAdvance(Qs(s)); };
    m.rowTextHeight = row.height();
    return m;
}

UmlBoxItem::UmlBoxItem(UmlBoxModel model, QColor box, QColor light, QColor text, QGraphicsItem* parent)
    : ClassBoxItem(parent), m_model(std::move(model)), m_box(box), m_light(light), m_text(text) {}

QSizeF UmlBoxItem::BoxSize() const { return QSizeF(m_model.width, m_model.height); }

// A default hit has kind None and matches no row, so passing one removes the highlight.
void UmlBoxItem::SetHighlightedRow(const UmlHit& hit) {
    m_highlight = hit;
    update();
}

void UmlBoxItem::Resize(int height) {
    // BoxSize follows the model's height, so the scene must be told before the height changes;
    // otherwise it may keep stale bounds and leave traces of the old box.
    prepareGeometryChange();
    m_model.height = height;
    update();
}

// Draws in box units, the title band first and then each non-empty section below it. The cell
// rectangles come from the model, so what is drawn matches what HitTest finds.
void UmlBoxItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const UmlBoxModel& m = m_model;
    // The half-unit inset keeps the one-wide outline inside the box: at width 100 the line runs
    // from 0.5 to 99.5 and covers 0 to 100.
    const QRectF whole(0.5, 0.5, m.width - 1, m.height - 1);
    painter->setPen(QPen(Qt::black, 1));
    const QRectF band(0.5, 0.5, m.width - 1, UmlBoxModel::kTitleBand - 1);
    QLinearGradient title(band.topLeft(), band.bottomLeft());
    title.setColorAt(0.0, m_box);
    title.setColorAt(0.7, m_light);
    title.setColorAt(1.0, m_box);
    painter->setBrush(title);
    painter->drawRoundedRect(m.height > UmlBoxModel::kTitleBand ? band : whole, 5, 5);
    painter->setPen(m_text);
    painter->setFont(TitleFont());
    painter->drawText(QRectF(5, 2, m.width - 7, UmlBoxModel::kTitleBand - 4), Qt::AlignCenter, Qs(m.title));
    // A collapsed box ends here; its rows still exist in the model but would be drawn outside its
    // bounds.
    if (m.height <= UmlBoxModel::kTitleBand) return;
    int top = UmlBoxModel::kTitleBand;
    for (int s = 0; s < 2; ++s) {
        if (m.Section(s).empty()) continue;
        // This is the section height that Measure adds up and SectionTop assumes, so the three
        // must change together.
        const int h = 2 * UmlBoxModel::kSpacer + int(m.Section(s).size()) * m.RowHeight();
        const QRectF area(0.5, top + 0.5, m.width - 1, h - 1);
        QLinearGradient g(area.topLeft(), area.bottomLeft());
        // The members fade from strong to light and the methods from light to strong, so the two
        // sections meet in the light tone.
        g.setColorAt(0.0, s == 0 ? m_box : m_light);
        g.setColorAt(1.0, s == 0 ? m_light : m_box);
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(g);
        painter->drawRect(area);
        for (int i = 0; i < int(m.Section(s).size()); ++i) {
            const UmlMemberRow& row = m.Section(s)[i];
            const UmlRect mark = m.MarkCell(s, i), text = m.TextCell(s, i);
            if (m_highlight.kind == UmlHit::Row && m_highlight.section == s && m_highlight.index == i) {
                // Filled before the texts are drawn, so the highlight lies beneath them.
                painter->fillRect(QRectF(mark.x, mark.y, mark.w, mark.h), kHighlight);
                painter->fillRect(QRectF(text.x, text.y, text.w, text.h), kHighlight);
            }
            painter->setPen(m_text);
            QFont f = UmlBoxItem::RowFont();
            painter->setFont(f);
            painter->drawText(QRectF(mark.x, mark.y, mark.w, mark.h), Qt::AlignCenter, Qs(row.mark));
            const QRectF tr(text.x + UmlBoxModel::kRowMargin, text.y, text.w - UmlBoxModel::kRowMargin, text.h);
            const QString name = Qs(row.name);
            // Underlining marks a static member. It covers the name alone, which is why name and
            // type are drawn separately.
            f.setUnderline(row.isStatic);
            painter->setFont(f);
            painter->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, name);
            f.setUnderline(false);
            painter->setFont(f);
            // The type starts where the name ends. The underline does not change the advance, so
            // the plain row font gives the right offset.
            const int nameWidth = QFontMetrics(UmlBoxItem::RowFont()).horizontalAdvance(name);
            painter->drawText(tr.adjusted(nameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Qs(row.type));
        }
        top += h;
    }
}

uml_class_view::uml_class_view(QWidget* parent)
    : ZEPFormView(class_hierarchy_ids::kUmlFormTemplate, kObserverId, class_hierarchy_ids::kUmlIcon,
                  ZepDockSettings{}, parent) {}

uml_class_view::~uml_class_view() {
    // Comes first so that no notification reaches a view whose scene is being taken apart.
    Unregister();
    // The view deletes the file named by its request when it goes, so documentName must not name a
    // file that is needed afterwards.
    if (!m_filePath.isEmpty()) QFile::remove(m_filePath);
    ClearDiagram();
}

// Builds the child widgets once. OnZEPNotify calls this for each notification, and the guard turns
// the later calls into no-ops.
void uml_class_view::OnInitialUpdate() {
    if (m_initialised) return;
    m_initialised = true;
    m_tip = new CXTPTipWindow2(this);
    m_tip->SetMargins(3, 3);
    m_tip->SetLineSpace(2);
    m_tip->SetTipStyle(6);
    m_tip->hide();
    m_scene = new QGraphicsScene(this);
    m_canvas = new ClassCanvas(this);
    m_canvas->setObjectName(QStringLiteral("umlClassCanvas"));
    m_canvas->setScene(m_scene);
    m_canvas->onBoxButton = [this](ClassBoxItem*, const QPoint& p, bool press) {
        // Releases are ignored. A press that identifies nothing stores an empty selection, so the
        // previous symbol does not linger.
        if (!press) return;
        UmlSelection s;
        m_selectionValid = IsValidSourceForSelect(p, s, m_selectionBuildFlag, m_selectionClassId);
        m_selection = s;
    };
    m_canvas->onContextMenu = [this](const QPoint& p, const QPoint& g) { ContextMenu(p, g); };
    m_canvas->onDoubleClick = [this](const QPoint& p) { ToggleBoxAt(p); };
    m_canvas->onTipTimer = [this] { ShowTip(); };
    m_canvas->onHover = [this](const QPoint& global) {
        // Both the pointer and m_tipRect are in global coordinates; the tip stays open while the
        // pointer remains inside.
        if (m_tip->isVisible() && !m_tipRect.contains(global)) m_tip->HideTipWindow();
    };
    m_selector = new QComboBox(this);
    m_selector->setObjectName(QStringLiteral("buildSelector"));
    // The order of the entries matters: index 0 stands for build 1 and selects program index 0,
    // the other entry program index 1.
    m_selector->addItem(LoadTermString(61218));
    m_selector->addItem(LoadTermString(61219));
    m_selector->hide();
    m_selector->setEnabled(false);
    // activated reports a choice by the user, not setCurrentIndex, so code that sets the index has
    // to call OnSelectorChanged itself.
    connect(m_selector, qOverload<int>(&QComboBox::activated), this, &uml_class_view::OnSelectorChanged);
    PlaceChildren();
}

void uml_class_view::resizeEvent(QResizeEvent* event) {
    ZEPFormView::resizeEvent(event);
    PlaceChildren();
}

void uml_class_view::PlaceChildren() {
    // A resize can come before OnInitialUpdate has made the canvas.
    if (m_canvas) PlaceCornerControl(this, m_canvas, m_selector);
}

// Without a selector the view counts as showing build 1.
bool uml_class_view::Build1Shown() const { return !m_selector || m_selector->currentIndex() == 0; }

ClassProgram* uml_class_view::Program() {
    return ClassProgramOfBuild(m_programIndex, m_program);
}

void uml_class_view::OnSelectorChanged(int index) {
    m_programIndex = index == 0 ? 0 : 1;
    CreateClassData();
    PlaceClassNodes();
}

// Answers the rebuild message alone and returns false for others. The result is zeroed in both
// cases when a pointer is given.
bool uml_class_view::OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t* result) {
    if (result) *result = 0;
    if (message != kRebuildMessage) return false;
    CreateClassData();
    PlaceClassNodes();
    return true;
}

void uml_class_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, kSignature);
    // The mutex is recursive, so a notification sent from inside a handler can come back to this
    // thread without a deadlock.
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    // The cases below use the selector without a null check, so the widgets must exist first.
    OnInitialUpdate();
    switch (id) {
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
            m_selector->hide();
            m_selector->setEnabled(false);
            break;
        case ZEP_NOTIFY_COMPARE_PROJECT_READY:
            m_selector->show();
            m_selector->raise();
            break;
        case ZEP_NOTIFY_VIEW_REBUILD:
        case ZEP_NOTIFY_NARROWING_SWITCHED:
            // Does not rebuild here; OnWndMsg does so when it receives this message.
            PostZepMessage(this, kRebuildMessage);
            break;
        case ZEP_NOTIFY_VIEW_UML_CLASS: {
            // The frame hands each view its own class, the request's only entry.
            const auto& request = ZepPayload<ZEP_NOTIFY_VIEW_UML_CLASS>(payload);
            // An empty request leaves the current diagram as it is.
            if (request.classes.empty()) break;
            const ViewUMLClassParam& p = request.classes.front();
            m_classId = p.classId;
            m_twoBuilds = p.twoBuilds;
            m_build1 = p.build1;
            m_filePath = p.documentName;
            m_selector->setCurrentIndex(m_build1 ? 0 : 1);
            // Setting the index does not emit activated, so the switch of program is made by hand.
            OnSelectorChanged(m_selector->currentIndex());
            m_selector->hide();
            m_selector->setEnabled(false);
            CreateClassData();
            PlaceClassNodes();
            break;
        }
        default: break;
    }
    DispCompleted = true;
}

void uml_class_view::ClearDiagram() {
    // The pointers are dropped before the scene deletes its items, so none is left pointing at a
    // deleted box.
    m_classBox = nullptr;
    m_highlightBox = nullptr;
    m_bases.clear();
    m_derived.clear();
    if (m_scene) m_scene->clear();
}

void uml_class_view::ClearRowHighlight() {
    if (m_highlightBox) m_highlightBox->SetHighlightedRow({});
    m_highlightBox = nullptr;
}

// Gives null for class id 0 or without a program, so callers must test the result. The rows are
// collected before Measure, and the finished item passes to the scene.
UmlBoxItem* uml_class_view::CreateClassNode(std::uint64_t classId, QColor box, QColor light) {
    ClassProgram* program = Program();
    if (!classId || !program) return nullptr;
    UmlBoxModel model;
    model.classId = classId;
    model.title = HierarchyCaption(program->Name(classId, false), classId);
    model.rows = CollectMemberRows(*program, classId);
    model.Measure(UmlBoxItem::Metrics());
    auto* item = new UmlBoxItem(std::move(model), box, light, Qt::black);
    m_scene->addItem(item);
    return item;
}

void uml_class_view::CreateClassData() {
    ClassProgram* program = Program();
    // Returns before clearing, so the previous diagram stays when there is no program, class or
    // scene.
    if (!program || !m_classId || !m_scene) return;
    ClearDiagram();
    m_classBox = CreateClassNode(m_classId, kClassBox, kClassLight);
    m_nameId = program->NameId(m_classId);
    if (!m_classBox) return;
    for (const ClassRelationRow& r : program->ClassRelations()) {
        // One unreadable relation costs only its own box.
        try {
            // The map lookup drops repeated relations. For class 5, the rows (class 5, base 2)
            // twice and (class 9, base 5) once give one base box 2 and one derived box 9.
            if (r.classId == m_classId && r.baseId && !m_bases.count(r.baseId)) {
                if (UmlBoxItem* b = CreateClassNode(r.baseId, kRelatedBox, kRelatedLight)) {
                    m_bases[r.baseId] = b;
                    m_scene->addItem(new InheritanceArrowItem(m_classBox, b));
                }
            } else if (r.baseId == m_classId && r.classId != m_classId && !m_derived.count(r.classId)) {
                if (UmlBoxItem* d = CreateClassNode(r.classId, kRelatedBox, kRelatedLight)) {
                    m_derived[r.classId] = d;
                    // The derived class is the first argument and the base the second, as in the
                    // branch above, where the shown class is the derived one.
                    m_scene->addItem(new InheritanceArrowItem(d, m_classBox));
                }
            }
        } catch (const std::exception& e) {
            WriteLog("uml_class_view::CreateClassData: %s", e.what());
        }
    }
    // A fresh diagram has no changed layout, so the reset entry in the menu is grayed until the
    // canvas sets this flag again.
    if (m_canvas) m_canvas->layoutChanged = false;
}

// Sizes are collected and positions handed out by walking the same unchanged maps, so index i
// means the same box in both passes. Current heights are used, which lets the rows close up around
// collapsed boxes.
void uml_class_view::PlaceClassNodes() {
    if (!m_classBox) return;
    std::vector<UmlSize> bases, derived;
    for (const auto& [id, b] : m_bases) bases.push_back({b->Model().width, b->Model().height});
    for (const auto& [id, d] : m_derived) derived.push_back({d->Model().width, d->Model().height});
    const UmlPlacement p =
        PlaceUmlBoxes(bases, {m_classBox->Model().width, m_classBox->Model().height}, derived);
    std::size_t i = 0;
    for (const auto& [id, b] : m_bases) b->setPos(p.bases[i].x, p.bases[i].y), ++i;
    m_classBox->setPos(p.cls.x, p.cls.y);
    i = 0;
    for (const auto& [id, d] : m_derived) d->setPos(p.derived[i].x, p.derived[i].y), ++i;
    // Uniting with a unit square at the origin keeps the left and top margins in view, and 30 more
    // is added at the right and bottom. Items reaching to (400,300) give a scene from (0,0) to
    // (430,330).
    m_scene->setSceneRect(m_scene->itemsBoundingRect().united(QRectF(0, 0, 1, 1)).adjusted(0, 0, 30, 30));
    if (m_canvas) {
        m_canvas->raise();
        m_canvas->setFocus();
        // Raised after the canvas, which would otherwise cover it.
        m_selector->raise();
    }
}

// Finds the box under a viewport point and the class it stands for. classId is written on success
// only, so callers keep their own starting value after a miss.
UmlBoxItem* uml_class_view::BoxRecordAt(const QPoint& viewportPos, std::uint64_t& classId) const {
    auto* box = m_canvas ? dynamic_cast<UmlBoxItem*>(m_canvas->BoxAt(viewportPos)) : nullptr;
    if (!box) return nullptr;
    if (box == m_classBox) {
        classId = m_classId;
        return box;
    }
    for (const auto* map : {&m_derived, &m_bases})
        for (const auto& [id, b] : *map)
            if (b == box) {
                classId = id;
                return box;
            }
    return nullptr;
}

// Turns a viewport point into a selection: the title stands for the class, a row for its member.
// buildFlag and classId are written as soon as a box is found, even if the result is then false.
bool uml_class_view::IsValidSourceForSelect(const QPoint& viewportPos, UmlSelection& selection,
                                            std::int32_t& buildFlag, std::uint64_t& classId) {
    UmlBoxItem* box = BoxRecordAt(viewportPos, classId);
    if (!box) return false;
    buildFlag = Build1Shown() ? 1 : 0;
    ClassProgram* program = Program();
    if (!program) return false;
    const double zoom = m_canvas->Zoom();
    const QPointF local = box->mapFromScene(m_canvas->mapToScene(viewportPos));
    // The local point is in box units, but HitTest divides by the zoom, so it is multiplied first:
    // y 40 at zoom 2 goes in as 80 and is tested as 40.
    const UmlHit hit = box->Model().HitTest(local.x() * zoom, local.y() * zoom, zoom);
    if (hit.kind == UmlHit::Title) return FillUmlSelection(*program, classId, selection);
    if (hit.kind != UmlHit::Row) return false;
    // The old highlight goes first, even in another box, so that one row at most is marked.
    ClearRowHighlight();
    box->SetHighlightedRow(hit);
    m_highlightBox = box;
    return FillUmlSelection(*program, box->Model().Section(hit.section)[hit.index].id, selection);
}

void uml_class_view::JumpFromUmlSelection(const UmlSelection& selection, std::int32_t buildFlag,
                                          std::uint64_t classId, bool toGraph) {
    const int saved = m_programIndex;
    // The lookup must run in the build the selection was made in, which may differ from the one
    // shown now. The index is switched for this lookup and put back before anything is sent.
    m_programIndex = buildFlag == 1 ? 0 : 1;
    ClassProgram* program = Program();
    std::optional<JumpRequest> r;
    if (program) r = ::JumpFromUmlSelection(*program, selection, buildFlag, classId, toGraph);
    m_programIndex = saved;
    if (!r) return;
    ZEPNotify_FindListParam p;
    // The payload counts the other way round: build flag 1 means secondBuild 0.
    p.secondBuild = r->buildFlag ? 0 : 1;
    p.nodeIds = {r->nameId};
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_RELATION_NODES, ZEP_NOTIFY_FIND_CLASS_LIST>(
        r->notification, p, r->target, false, 0);
}

void uml_class_view::ToggleBoxAt(const QPoint& viewportPos) {
    std::uint64_t classId = 0;
    UmlBoxItem* box = BoxRecordAt(viewportPos, classId);
    if (!box) return;
    const double zoom = m_canvas->Zoom();
    const QPointF local = box->mapFromScene(m_canvas->mapToScene(viewportPos));
    // Toggling works on a copy, so the item keeps its old height until Resize has announced the
    // change to the scene.
    UmlBoxModel model = box->Model();
    if (model.ToggleSize(local.x() * zoom, local.y() * zoom, zoom)) {
        // A row highlight is dropped when its box changes size, since collapsing hides the row.
        if (m_highlightBox == box) ClearRowHighlight();
        box->Resize(model.height);
    }
}

void uml_class_view::ShowTip() {
    if (!m_canvas) return;
    // Stopped so that the tip does not come up again until the timer is restarted.
    m_canvas->TipTimer().stop();
    std::uint64_t classId = 0;
    UmlBoxItem* box = BoxRecordAt(m_canvas->viewport()->mapFromGlobal(m_canvas->TipPoint()), classId);
    ClassProgram* program = Program();
    if (!box || !program) return;
    const std::string name = program->Name(classId, true);
    // A class without a name is shown by its id.
    const QString title = name.empty() ? QString::number(classId) : QString::fromStdString(name);
    ShowClassTip(*m_tip, *m_canvas, *box, classId, !Build1Shown(), title, m_tipRect);
}

void uml_class_view::ContextMenu(const QPoint& viewportPos, const QPoint& global) {
    // Stops a pending tip from appearing over the menu.
    if (m_canvas) m_canvas->TipTimer().stop();
    if (m_tip) m_tip->HideTipWindow();
    delete m_menu;
    QMenu* menu = LoadContextPopup(412, this);
    if (!menu) return;
    m_menu = menu;
    UmlMenuInput in;
    std::uint64_t classId = 0;
    in.onBox = BoxRecordAt(viewportPos, classId) != nullptr;
    if (in.onBox) {
        UmlSelection s;
        // A right click on a box selects what lies under it, as a press does, so the menu acts on
        // the symbol under the pointer.
        m_selectionValid = IsValidSourceForSelect(viewportPos, s, m_selectionBuildFlag, m_selectionClassId);
        m_selection = s;
    } else {
        // Off a box the selection is emptied, so no command can act on the symbol chosen before.
        m_selection = UmlSelection{};
        m_selectionBuildFlag = 1;
        m_selectionClassId = 0;
        m_selectionValid = false;
    }
    in.selectionValid = m_selectionValid;
    in.symbolId = m_selection.symbolId;
    in.kind = m_selection.kind;
    in.layoutChanged = m_canvas && m_canvas->layoutChanged;
    QString editor, arguments;
    in.externalEditor = GetExternalEditorOption(editor, arguments);
    ZepFrameHub* frame = GetFrameHub();
    if (CCallGraphTable* table = frame ? frame->GraphStore() : nullptr) {
        // The flag needs an existing graph that lacks the name id. Without a graph it stays false
        // and the entry is not grayed on its account.
        in.notInClassGraph = table->ClassGraph() && !table->ClassGraph()->FindNode(m_selection.nameId);
        in.notInCallGraph = table->MainGraph() && !table->MainGraph()->FindNode(m_selection.nameId);
    }
    ApplyMenuEdits(menu, UmlMenuEdits(in), LoadTermString(94));
    int command = 0;
    // When set, menuChooser picks the command in place of the modal menu loop.
    if (menuChooser) {
        command = menuChooser(menu);
    } else if (QAction* chosen = menu->exec(global)) {
        command = chosen->data().toInt();
    }
    // 0 means the menu was closed without a choice.
    if (command) RunCommand(command);
}

void uml_class_view::RunCommand(int command) {
    auto list = [this](int target) {
        // A name id of 0 identifies nothing to search for, so no request is sent.
        if (!m_selection.nameId) return;
        ZEPNotify_FindListParam p;
        p.secondBuild = m_selectionBuildFlag ? 0 : 1;
        p.nodeIds = {m_selection.nameId};
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_LIST>(p, target, false, 0);
    };
    switch (command) {
        case ZEP_ID_UML_DESELECT:
            ClearRowHighlight();
            if (m_scene) m_scene->clearSelection();
            break;
        case ZEP_ID_UML_RESET:
            ClearRowHighlight();
            // Moves the boxes back to their computed places; collapsed ones stay collapsed, since
            // placing reads their present height.
            PlaceClassNodes();
            if (m_canvas) m_canvas->layoutChanged = false;
            break;
        case ZEP_ID_CLASS_RELATION_GRAPH: JumpFromUmlSelection(m_selection, m_selectionBuildFlag, m_selectionClassId, true); break;
        case ZEP_ID_UML_JUMP_CLASS_LIST: JumpFromUmlSelection(m_selection, m_selectionBuildFlag, m_selectionClassId, false); break;
        case ZEP_ID_UML_JUMP_FUNCTION_LIST:
            // The kind is tested here as well as in the menu edits, so the command does nothing
            // for a symbol that is not a function.
            if (IsFunctionSymbolKind(m_selection.kind)) list(ZEP_OBSERVER_FUNCTION_LIST);
            break;
        case ZEP_ID_NODE_JUMP_VARIABLE_LIST: list(ZEP_OBSERVER_VARIABLE_LIST); break;
        case ZEP_ID_PROGRAM_VIEW:
        case ZEP_ID_EXTERNAL_EDITOR: {
            ZEPNotify_SourcePosition pos;
            pos.path = QString::fromStdString(m_selection.path);
            pos.line = m_selection.line;
            pos.nodeId = m_selection.symbolId;
            pos.kind = m_selection.kind;
            pos.nameId = m_selection.nameId;
            // Both commands pass the same position and build; the last argument alone decides
            // between the program view and the external editor.
            OpenSourcePopUp(m_selection.symbolId, pos, m_selectionBuildFlag == 1, command == ZEP_ID_EXTERNAL_EDITOR);
            break;
        }
        default: break;
    }
}
