/*
 * Builds the pane where a call-relation search is typed in and turns its content into a
 * notification. The widgets are made by the first show; two tab pages hold five rows each, and a
 * row's text decides whether the next row can be used. The search button lets the page of the
 * current tab fill a request, then addresses it to result window A or B by the radio buttons; with
 * the first row empty nothing is sent. That window, not this pane, passes the request on to the
 * call graph. OnInitialUpdate has to come before OnSearch and OnTabChanged, which use the widgets
 * it makes.
 */
#include "views/call_relation_search/condition_view.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>

#include "controls/history.h"
#include "framework/term_strings.h"
#include "core/zep_notify_param.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "core/zep_payload.h"

namespace {

int Scaled(const QWidget* w, int pixels) { return int(pixels * (w->logicalDpiY() / 96.0) + 0.5); }

// Takes the four edges at 96 dpi. The width is scaled from r - l and so rounded by itself: edges 3
// and 213 at 120 dpi give x = 4 and a width of 263, ending at 267, where 213 scaled alone gives
// 266.
void Place(QWidget* w, int l, int t, int r, int b) {
    const QWidget* ref = w->parentWidget() ? w->parentWidget() : w;
    w->setGeometry(Scaled(ref, l), Scaled(ref, t), Scaled(ref, r - l), Scaled(ref, b - t));
}

// The pane's face: a CJK UI font 12 pixels high at 96 dpi.
QFont PaneFont(const QWidget* w) {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(Scaled(w, 12));
    font.setWeight(QFont::Normal);
    return font;
}

const std::uint32_t kFilterBits[5] = {0x01, 0x02, 0x04, 0x08, 0x10};
const int kComboIds[5] = {1019, 1020, 428, 429, 430};

}  // namespace

// Each box sets the bit at its own index, then the second bit is overwritten by the first, so
// checked[1] has no effect on the result. Boxes 0 and 3 give 0x09, which becomes 0x0B; boxes 1 and
// 2 give 0x06, which becomes 0x04.
std::uint32_t CallRelationFilter(const std::array<bool, 5>& checked) {
    std::uint32_t filter = 0;
    for (std::size_t i = 0; i < 5; ++i)
        if (checked[i]) filter |= kFilterBits[i];
    // The reference bit has no box of its own: it goes with the call bit.
    if (filter & 0x01) filter |= 0x02;
    else filter &= ~0x03u;
    return filter;
}

// ---- page ----

CSearchCallRelationTab2::CSearchCallRelationTab2(int kind, QWidget* parent) : ZEPDialogBase(429, parent), m_kind(kind) {
    setWindowFlags(Qt::Widget);
}

// CreateConditionControls is virtual: called from here, and not from the constructor, it reaches
// an override in a derived page. Until it has run, m_combo and m_boxes hold null pointers.
bool CSearchCallRelationTab2::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    CreateConditionControls();
    SetHelpContextId(1058);
    return true;
}

void CSearchCallRelationTab2::CreateConditionControls() {
    const QFont font = PaneFont(this);
    m_help = new QLabel(LoadTermString(m_kind == 0 ? 337 : 338), this);
    m_help->setObjectName(QStringLiteral("100"));
    m_help->setFont(font);
    m_help->setStyleSheet(QStringLiteral("color: rgb(0,0,255);"));
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Three lines of this face need a little more than the 40 pixels of the row.
    QFont helpFont = font;
    helpFont.setPixelSize(Scaled(this, 11));
    m_help->setFont(helpFont);
    Place(m_help, 5, 4, 210, 50);
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("101"));
    line->setStyleSheet(QStringLiteral("background: rgb(200,200,200);"));
    Place(line, 3, 50, 213, 51);
    const QString prefix = LoadTermString(350);
    for (int r = 0; r < kRows; ++r) {
        const int top = 68 + 90 * r;
        auto* label = new QLabel(QStringLiteral("%1%2").arg(prefix).arg(r + 1), this);
        label->setFont(font);
        Place(label, 10, top, 60, top + 25);
        // The history name carries the row number but not m_kind, so the same row on both pages
        // uses one name.
        auto* combo = new CHistoryComboBox(QStringLiteral("CSearchCallRelationTab2::m_cComboItem%1").arg(r + 1), true, this);
        combo->setObjectName(QString::number(kComboIds[r]));
        combo->setEditable(true);
        combo->setFont(font);
        Place(combo, 60, top - 3, 195, top + 25 - 3);
        combo->setEnabled(r == 0);
        m_combo[std::size_t(r)] = combo;
        // The handler reads all five combos, so texts may change only once this loop has filled
        // m_combo.
        connect(combo, &QComboBox::currentTextChanged, this, [this, r] { OnConditionChanged(r); });
        for (int i = 0; i < 5; ++i) {
            auto* box = new QCheckBox(LoadTermString(339u + unsigned(i)), this);
            box->setObjectName(QString::number(431 + 5 * r + i));
            box->setFont(font);
            box->setChecked(true);
            const int x = (i % 2) ? 120 : 25;
            const int y = top + 17 + 20 * (i / 2);
            Place(box, x, y, x + 95, y + 20);
            // Box 1 is hidden, not left out, so that a box's index stays the index of its bit in
            // CallRelationFilter.
            box->setVisible(i != 1);
            box->setEnabled(r == 0);
            m_boxes[std::size_t(r)][std::size_t(i)] = box;
        }
    }
}

void CSearchCallRelationTab2::OnConditionChanged(int) {
    std::array<QString, kRows> texts;
    for (int r = 0; r < kRows; ++r) texts[std::size_t(r)] = m_combo[std::size_t(r)]->currentText();
    Cascade(texts);
}

void CSearchCallRelationTab2::Cascade(const std::array<QString, kRows>& texts) {
    // Each row opens the next while it holds text; a closed row keeps its text.
    bool open = true;
    for (int r = 1; r < kRows; ++r) {
        // Once false, open stays false. With the texts "a", "", "c", row 1 is enabled, and rows 2
        // to 4 are closed although row 2 still holds "c".
        open = open && !texts[std::size_t(r - 1)].isEmpty();
        m_combo[std::size_t(r)]->setEnabled(open);
        for (QCheckBox* box : m_boxes[std::size_t(r)]) box->setEnabled(open);
    }
}

void CSearchCallRelationTab2::BuildSearchRequest(ZEPNotify_SearchCallRelationParam& request) {
    std::array<QString, kRows> texts;
    for (int r = 0; r < kRows; ++r) {
        texts[std::size_t(r)] = m_combo[std::size_t(r)]->currentText();
        // Each row goes to its history, also one behind an empty row that the request leaves out.
        // The text is copied first, so the request does not depend on what the save does to the
        // combo.
        m_combo[std::size_t(r)]->SaveCurrentText();
    }
    // Stops where Cascade closes the rows, so text kept in a closed row is not searched for.
    // Conditions are appended, hence the caller hands in an empty request.
    for (int r = 0; r < kRows && !texts[std::size_t(r)].isEmpty(); ++r) {
        CallRelationCondition c;
        c.find.text = texts[std::size_t(r)];
        c.find.matchCase = true;
        c.find.searchDown = true;
        c.find.useWildcards = false;
        c.find.searchIntoChildren = false;
        std::array<bool, 5> checked{};
        for (int i = 0; i < 5; ++i) checked[std::size_t(i)] = m_boxes[std::size_t(r)][std::size_t(i)]->isChecked();
        c.filter = CallRelationFilter(checked);
        request.conditions.push_back(c);
    }
    request.mode = m_kind == 0 ? 2 : 3;
    request.owner = this;
}

void CSearchCallRelationTab2::keyPressEvent(QKeyEvent* event) {
    // The page lives inside the pane: Enter and Escape must not end it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    ZEPDialogBase::keyPressEvent(event);
}

// ---- pane ----

namespace {
ZepDockSettings ConditionDockSettings() {
    ZepDockSettings s;
    s.openDocked = true;
    s.paneRect = QRect(4, 4, 242, 654);
    // Shown only when the search is asked for from the menu.
    s.startHidden = true;
    return s;
}
}  // namespace

CSarchCallConditionView::CSarchCallConditionView(QWidget* parent)
    : ZEPCView(0, call_relation_search_ids::kConditionObserver, call_relation_search_ids::kConditionIcon,
               ConditionDockSettings(), parent),
      m_madeRect(rect()) {
    setProperty("helpContextId", 1058);
}

CSarchCallConditionView::~CSarchCallConditionView() { Unregister(); }

void CSarchCallConditionView::OnInitialUpdate() {
    if (m_initialised) return;
    // The content scrolls as a whole in a scroll area.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    content->setFont(PaneFont(this));
    content->setFixedSize(Scaled(this, 242), Scaled(this, 654 - 40));
    m_tabs = new QTabWidget(content);
    m_tabs->setObjectName(QStringLiteral("1075"));
    m_tabs->setFont(PaneFont(this));
    Place(m_tabs, 4, 4, 229, 538);
    for (int k = 0; k < 2; ++k) {
        auto* page = new CSearchCallRelationTab2(k);
        page->InitDialogOnce();
        m_pages[std::size_t(k)] = page;
        m_tabs->addTab(page, LoadTermString(k == 0 ? 333 : 334));
    }
    // Connected after both pages are in, for QTabWidget raises currentChanged when it gets its
    // first tab; the call by hand then marks tab 0.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { OnTabChanged(i); });
    OnTabChanged(0);
    const QRect tabs = m_tabs->geometry();
    const QString radioText = LoadTermString(10);
    m_radioA = new QRadioButton(QString(radioText).replace(QStringLiteral("%s"), QStringLiteral("A")), content);
    m_radioB = new QRadioButton(QString(radioText).replace(QStringLiteral("%s"), QStringLiteral("B")), content);
    m_radioA->setObjectName(QStringLiteral("1021"));
    m_radioB->setObjectName(QStringLiteral("1022"));
    const int h = Scaled(this, 20);
    // bottom() is the last pixel inside a rectangle, hence each + 1. At 96 dpi the tabs end at
    // 537, the radio buttons start at 543 and 563, and the search button takes 591 to 610, inside
    // the content's 614.
    m_radioA->setGeometry(tabs.left() + Scaled(this, 5), tabs.bottom() + 1 + Scaled(this, 5), tabs.width() - Scaled(this, 5), h);
    m_radioB->setGeometry(m_radioA->x(), m_radioA->geometry().bottom() + 1, m_radioA->width(), h);
    m_radioA->setChecked(true);
    m_search = new QPushButton(LoadTermString(11), content);
    m_search->setObjectName(QStringLiteral("1076"));
    m_search->setGeometry(tabs.left() + Scaled(this, 50), m_radioB->geometry().bottom() + 1 + Scaled(this, 8),
                          tabs.width() - Scaled(this, 100), h);
    connect(m_search, &QPushButton::clicked, this, [this] { OnSearch(); });
    // The scroll area takes ownership of content here, and with it of the tabs and buttons.
    m_scroll->setWidget(content);
    m_scroll->setGeometry(m_madeRect);
    m_scroll->show();
    m_initialised = true;
}

void CSarchCallConditionView::showEvent(QShowEvent* event) {
    // The pane starts hidden: a run that never shows it never makes its ten
    // history boxes and fifty check boxes.
    OnInitialUpdate();
    ZEPCView::showEvent(event);
}

void CSarchCallConditionView::OnTabChanged(int index) {
    // The selected tab's label in full-width angle brackets.
    m_tabs->setTabText(0, LoadTermString(index == 0 ? 355 : 333));
    m_tabs->setTabText(1, LoadTermString(index == 1 ? 356 : 334));
}

void CSarchCallConditionView::OnSearch() {
    ZEPNotify_SearchCallRelationParam request;
    Page(m_tabs->currentIndex())->BuildSearchRequest(request);
    if (request.conditions.empty()) return;
    const bool a = m_radioA->isChecked();
    // Sibling radio buttons exclude each other, so A alone tells the choice. The number is the
    // m_window by which a result view knows its answers.
    request.resultWindow = a ? 0 : 1;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_SEARCH_CALL_RELATION>(
        request, a ? ZEP_OBSERVER_SEARCH_RESULT_A : ZEP_OBSERVER_SEARCH_RESULT_B, false, 0);
}

void CSarchCallConditionView::OnZEPNotify(ZEPNotifyID id, std::any&) {
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    ZepNotifyTrace trace(id, "CSarchCallConditionView::OnZEPNotify");
    // The conditions need nothing of the project: shown as soon as it opens.
    if (id == ZEP_NOTIFY_ANALYZE_PROJECT_READY || id == ZEP_NOTIFY_COMPARE_PROJECT_READY) DispCompleted = true;
}
