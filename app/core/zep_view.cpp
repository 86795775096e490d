/*
 * Ties Qt widgets to the notification hub: each view is both a widget and an observer, and reports
 * focus changes to the main frame by synchronous notifications. A view's constructor settles the
 * observer id first, then registers the icon under it and connects to the application's
 * focusChanged; the destructor cuts that connection before it leaves the hub. Dialogs run their
 * texts through the term swap once, at the first show or earlier if the owner asks. The
 * placeholder view takes its pop-up from the command table.
 */
#include "core/zep_view.h"

#include "framework/command_actions.h"
#include "framework/icon_registry.h"
#include "framework/term_strings.h"
#include "core/zep_notify_id.h"
#include "core/zep_payload.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <atomic>

namespace {

std::atomic<int> g_viewCounter{kTemporaryViewId};

// The id is known only at run time, so NotifyOneOf is given both ids this payload type may go
// with.
void SendFocus(ZEPNotifyID id, int observerId, QWidget* view) {
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FOCUS_GOT, ZEP_NOTIFY_FOCUS_LOST>(
        id, CurrentFocusChangedParam{observerId, view}, ZEP_OBSERVER_MAINFRAME, false, 0);
}

// isAncestorOf is false for the widget itself, hence the separate comparison. A null w, which Qt
// passes when no widget has the focus, gives false.
bool Inside(QWidget* w, QWidget* view) { return w && (w == view || view->isAncestorOf(w)); }

void RegisterViewIcon(int observerId, unsigned iconId) {
    // Temporary ids differ from one view instance to the next, so no icon is stored under them.
    // Callers must pass the resolved id.
    if (observerId >= kTemporaryViewId) return;
    if (HasZepIcon(iconId)) RegisterZepIcon(unsigned(observerId), ZepIcon(iconId));
}

}  // namespace

int ZEPViewObserver::ResolveId(int observerId) {
    if (observerId != kTemporaryViewId) return observerId;
    // The increment comes first, so the placeholder value itself is not handed out: the first
    // temporary view gets 0x7FFF0001, the next 0x7FFF0002.
    return ++g_viewCounter;
}

int ZEPViewObserver::PeekNextTemporaryId() { return g_viewCounter.load() + 1; }

ZEPViewObserver::ZEPViewObserver(int observerId, const ZepDockSettings& settings)
    : ZEPObserver(ResolveId(observerId)), m_settings(settings) {}

ZEPCView::ZEPCView(unsigned, int observerId, unsigned iconId, const ZepDockSettings& settings, QWidget* parent)
    : QWidget(parent), ZEPViewObserver(observerId, settings) {
    RegisterViewIcon(GetObserverID(), iconId);
    setFocusPolicy(Qt::StrongFocus);
    connect(qApp, &QApplication::focusChanged, this, &ZEPCView::OnFocusChanged);
}

ZEPCView::~ZEPCView() {
    // ~QWidget clears the focus and would reach the slot on what is left of the view.
    if (qApp) disconnect(qApp, &QApplication::focusChanged, this, &ZEPCView::OnFocusChanged);
    Unregister();
}

// The two tests are not symmetric: LOST is sent only when the view itself had the focus, GOT also
// when a descendant receives it. Moving from the view to one of its children therefore sends LOST
// and then GOT, and moving between two children sends GOT again.
void ZEPCView::OnFocusChanged(QWidget* old, QWidget* now) {
    if (old == this) SendFocus(ZEP_NOTIFY_FOCUS_LOST, GetObserverID(), this);
    if (Inside(now, this)) SendFocus(ZEP_NOTIFY_FOCUS_GOT, GetObserverID(), this);
}

QRect ZEPCView::GetWindowRectInClient() const {
    const QRect frame = frameGeometry();
    // Both positions share one origin, so the difference is the frame's offset from the client
    // corner. A frame at (100, 100) with its client area at (108, 131) gives (-8, -31), with the
    // size of the frame.
    return QRect(frame.topLeft() - geometry().topLeft(), frame.size());
}

ZEPFormView::ZEPFormView(unsigned templateId, int observerId, unsigned iconId, const ZepDockSettings& settings,
                         QWidget* parent)
    : QWidget(parent), ZEPViewObserver(observerId, settings), m_templateId(templateId) {
    RegisterViewIcon(GetObserverID(), iconId);
    setFocusPolicy(Qt::StrongFocus);
    connect(qApp, &QApplication::focusChanged, this, &ZEPFormView::OnFocusChanged);
}

ZEPFormView::~ZEPFormView() {
    if (qApp) disconnect(qApp, &QApplication::focusChanged, this, &ZEPFormView::OnFocusChanged);
    Unregister();
}

void ZEPFormView::OnFocusChanged(QWidget* old, QWidget* now) {
    if (old == this) SendFocus(ZEP_NOTIFY_FOCUS_LOST, GetObserverID(), this);
    if (Inside(now, this)) SendFocus(ZEP_NOTIFY_FOCUS_GOT, GetObserverID(), this);
}

// ZEPViewObserver is no QObject, so the cast goes through the two concrete view classes. A null
// object gives null.
ZEPViewObserver* GetViewObserver(QObject* object) {
    if (auto* v = dynamic_cast<ZEPCView*>(object)) return v;
    if (auto* v = dynamic_cast<ZEPFormView*>(object)) return v;
    return nullptr;
}

ZEPViewObserver* GetFrameViewObserver(QWidget* frame) {
    if (!frame) return nullptr;
    // Looks at direct children only and takes the first view among them; one nested deeper is not
    // found.
    for (QObject* child : frame->children())
        if (auto* observer = GetViewObserver(child)) return observer;
    return nullptr;
}

ZEPDialogBase::ZEPDialogBase(unsigned templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {}

// The buttons belong to the dialog, but the layout has no parent yet: the caller must add it to
// the dialog's layout. OK does not close the dialog by itself, that is up to onOk.
QHBoxLayout* ZEPDialogBase::MakeOkCancelRow(std::function<void()> onOk, bool okIsDefault, QPushButton** okButton) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    if (okIsDefault) ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, std::move(onOk));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    if (okButton) *okButton = ok;
    return buttons;
}

bool ZEPDialogBase::OnInitDialog() {
    QString caption = windowTitle();
    if (ApplyTermSwap(caption)) setWindowTitle(caption);
    // findChildren searches recursively, so controls must exist before this runs; those added
    // later keep their text. A text is written back only if the swap reports a change, and then as
    // the first 2048 characters; otherwise it stays whole.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QString t = b->text().left(2048);
            if (ApplyTermSwap(t)) b->setText(t);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            QString t = l->text().left(2048);
            if (ApplyTermSwap(t)) l->setText(t);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            QString t = g->title().left(2048);
            if (ApplyTermSwap(t)) g->setTitle(t);
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            QString t = e->text().left(2048);
            if (ApplyTermSwap(t)) e->setText(t);
        }
    }
    return true;
}

void ZEPDialogBase::InitDialogOnce() {
    if (m_initialised) return;
    // Set before the call, so that a show triggered from within OnInitDialog does not start it a
    // second time.
    m_initialised = true;
    OnInitDialog();
}

void ZEPDialogBase::showEvent(QShowEvent* event) {
    // Runs before the base handler so that the texts are swapped when the dialog appears. Later
    // shows pass through without effect.
    InitDialogOnce();
    QDialog::showEvent(event);
}

void ZEPDialogBase::keyPressEvent(QKeyEvent* event) {
    // The help key asks the main frame for this dialog's topic.
    if (event->key() == Qt::Key_F1) {
        if (const auto& help = DialogHelpHandler()) help(m_helpId);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::function<void(int)>& DialogHelpHandler() {
    // Created at the first call and returned by reference: the main frame's side assigns to it,
    // dialogs read it. While it is empty, F1 is consumed without effect.
    static std::function<void(int)> handler;
    return handler;
}

namespace {
ZepDockSettings PlaceholderSettings() {
    ZepDockSettings s;
    s.openDocked = true;
    s.direction = 1;
    const qreal dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96.0;
    // The sizes are meant for 96 dpi and scaled to the primary screen: at 144 dpi, 200 x 120
    // becomes 300 x 180. Without a screen the factor is 1.
    s.paneRect = QRect(0, 0, qRound(200 * dpi / 96.0), qRound(120 * dpi / 96.0));
    return s;
}
}  // namespace

CZEPView::CZEPView(QWidget* parent) : ZEPFormView(359, -1, unsigned(-1), PlaceholderSettings(), parent) {}

void CZEPView::OnZEPNotify(ZEPNotifyID id, std::any&) {
    // Declared before the lock, so the IN line is written even while the handler still waits, and
    // the OUT line after the lock is released.
    ZepNotifyTrace trace(id, "void __cdecl CZEPView::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
}

void CZEPView::contextMenuEvent(QContextMenuEvent* event) {
    // popup returns at once, so the menu must outlive this call; it is kept until the next request
    // and freed here. The QPointer turns null if the menu dies earlier with its parent.
    delete m_root;
    m_root = ZepCommandTable::Instance().LoadMenu(119, this);
    m_menu = nullptr;
    if (!m_root) return;
    const auto actions = m_root->actions();
    // If the first entry opens a submenu, that submenu is shown directly; otherwise the loaded
    // root is. The submenu belongs to the root, so m_root must stay alive with it.
    m_menu = actions.isEmpty() || !actions.first()->menu() ? m_root.data() : actions.first()->menu();
    m_menu->popup(event->globalPos());
    event->accept();
}
