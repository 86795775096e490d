/*
 * Turns output messages into lines of a tree, drops the oldest ones when the line limit is reached
 * and lets the user search and clear them. Messages, find requests and changes of the limit arrive
 * through OnZEPNotify, under the handler lock. m_lines holds the tree's items in the order they
 * are shown; it does not own them, so adding, trimming and clearing have to change the tree and
 * m_lines together. Find walks m_lines from the tree's current item, which a new message and a
 * right click move as well.
 */
#include "views/output/output_view.h"

#include "framework/doc_templates.h"
#include "framework/icon_registry.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "core/wildcard.h"
#include "core/view_ids/output_ids.h"
#include "core/zep_payload.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include <any>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace {

constexpr unsigned kClearLogCommand = 32819;
constexpr int kImageRole = Qt::UserRole + 1;

// Built on first use, so the reader can be set at any point of start-up. It stays an empty
// function until SetOutputViewOptionReader is called, and ReadLineLimit tests for that.
ZepOptionReader& OptionReader() {
    static ZepOptionReader reader;
    return reader;
}

// The pane starts hidden, so messages can come in before its first show; AddOutputMessage then
// puts its scroll off.
ZepDockSettings OutputDockSettings() {
    ZepDockSettings s;
    s.openDocked = true;
    s.direction = 3;
    s.paneRect = QRect(0, 0, 150, 120);
    s.attachTo = 0;
    s.startHidden = true;
    return s;
}

// The pictures registered for the three kinds of message, where there are.
constexpr unsigned kImageIds[3] = {324, 325, 327};

// A registered picture wins over the style's. `image` indexes both arrays unchecked and has to be
// 0 to 2, the values ImageOfLevel returns.
QIcon ImageIcon(int image) {
    if (HasZepIcon(kImageIds[image])) return ZepIcon(kImageIds[image]);
    static const QStyle::StandardPixmap std[3] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning,
                                                  QStyle::SP_MessageBoxInformation};
    return QApplication::style()->standardIcon(std[image]);
}

// A line takes its style picture when something first asks for it (the
// paint): the style reads the icon theme for it, which a run whose pane is
// never shown need not do.
class MessageLine : public QTreeWidgetItem {
public:
    MessageLine(const QStringList& text, int image) : QTreeWidgetItem(text), m_image(image) { Init(); }
    MessageLine(QTreeWidgetItem* parent, const QStringList& text, int image)
        : QTreeWidgetItem(parent, text), m_image(image) { Init(); }
    // The base is asked first, so a picture set by Init is returned as it is. The style picture is
    // kept in m_icon after the first request; m_icon is mutable because data() is const.
    QVariant data(int column, int role) const override {
        QVariant given = QTreeWidgetItem::data(column, role);
        if (given.isValid() || column != 0 || role != Qt::DecorationRole) return given;
        if (m_icon.isNull()) m_icon = ImageIcon(m_image);
        return m_icon;
    }

private:
    void Init() {
        if (HasZepIcon(kImageIds[m_image])) setIcon(0, ZepIcon(kImageIds[m_image]));
        setData(0, kImageRole, m_image);
    }
    int m_image;
    mutable QIcon m_icon;
};

// _wtoi: the leading decimal number, 0 when there is none.
int LeadingInt(const QString& text) {
    // "500 lines" gives 500, "-1" gives -1, and "" or "abc" gives 0.
    const std::string s = text.toStdString();
    return int(std::strtol(s.c_str(), nullptr, 10));
}

}  // namespace

void SetOutputViewOptionReader(ZepOptionReader reader) { OptionReader() = std::move(reader); }

output_view::output_view(QWidget* parent)
    : ZEPFormView(output_ids::kOutputForm, output_ids::kOutputObserver, output_ids::kOutputIcon, OutputDockSettings(), parent) {
    AddOptionKey(opt::kOutputView);
    CreateExcelTab();
}

// Unregistering in the destructor's body happens while the members that OnZEPNotify uses still
// exist.
output_view::~output_view() { Unregister(); }

bool output_view::CreateExcelTab() {
    // A second call keeps the tab and tree already made, so the pointers given out by Tab() and
    // Tree() stay valid.
    if (m_tab) return true;
    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("1005"));
    m_tree = new QTreeWidget(m_tab);
    m_tree->setObjectName(QStringLiteral("136"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setColumnCount(1);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::NoContextMenu);
    // Both objects are watched: mouse presses reach the viewport, while the Show event that a
    // delayed scroll waits for goes to the tree itself.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    m_tab->addTab(m_tree, QStringLiteral("Output"));
    m_tab->setCurrentIndex(0);
    m_tab->setGeometry(rect());
    return true;
}

void output_view::resizeEvent(QResizeEvent* event) {
    ZEPFormView::resizeEvent(event);
    // The tab widget is in no layout, so its size is set by hand here. A resize can come before
    // the tab exists.
    if (m_tab) m_tab->setGeometry(0, 0, width(), height());
}

// Without a reader, or with the option absent, the limit becomes 0, which AddOutputMessage raises
// to 1. The starting value of 1000 therefore holds just until the first of the notifications that
// call this. Lines already shown are not trimmed here but when the next message arrives.
void output_view::ReadLineLimit() {
    const ZepOption key = opt::kLogBufferLines;
    const QString text = OptionReader() ? OptionReader()(key.group, key.item, key.sub) : QString();
    m_lineLimit = LeadingInt(text);
}

// Levels 0 and 1 show an error, 2 a warning, and negative levels or those from 3 up information.
int output_view::ImageOfLevel(int level) {
    if (level < 0) return 2;
    if (level <= 1) return 0;
    if (level == 2) return 1;
    return 2;
}

void output_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, "void __cdecl output_view::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
    // The mutex is recursive, so a notification raised on the same thread while another is being
    // handled does not deadlock.
    std::lock_guard<std::recursive_mutex> guard(HandlerLock());
    // A wrong payload must not leave a GUI handler: log it and drop it.
    try {
        switch (id) {
        case ZEP_NOTIFY_OPTION_UPDATE:
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY:
            ReadLineLimit();
            DispCompleted = true;
            break;
        case ZEP_NOTIFY_OUTPUT_MESSAGE:
            AddOutputMessage(ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload));
            break;
        case ZEP_NOTIFY_FIND:
            Find(ZepPayload<ZEP_NOTIFY_FIND>(payload));
            break;
        default:
            break;
        }
    } catch (const std::bad_any_cast& e) {
        WriteLog("output_view::OnZEPNotify id[%d] payload of wrong type: %s", int(id), e.what());
    }
}

// Makes room first, then adds the message and moves to it. Old messages go as whole roots with
// their details. With a limit of 3 and two roots of 1 and 2 lines, the total of 3 is not below the
// limit, so the first root goes and 2 lines stay.
void output_view::AddOutputMessage(const OutPutMessageParam& message) {
    if (!m_tree) return;
    const int image = ImageOfLevel(message.level);
    // Unsigned on purpose: a negative limit is a very large one.
    const unsigned limit = std::max(unsigned(m_lineLimit), 1u);
    auto countAll = [this] {
        unsigned n = 0;
        QTreeWidgetItemIterator it(m_tree);
        while (*it) {
            ++n;
            ++it;
        }
        return n;
    };
    // The whole tree is counted once, collapsed items included; after that the size of each
    // removed root is subtracted.
    unsigned total = countAll();
    while (total >= limit && m_tree->topLevelItemCount() > 0) {
        // Taking the item out of the tree passes its ownership to this code, so it is deleted
        // below, along with its children.
        QTreeWidgetItem* first = m_tree->takeTopLevelItem(0);
        // Count the subtree of the removed root directly.
        std::function<unsigned(QTreeWidgetItem*)> sub = [&](QTreeWidgetItem* item) {
            unsigned n = 1;
            for (int i = 0; i < item->childCount(); ++i) n += sub(item->child(i));
            return n;
        };
        const unsigned gone = sub(first);
        delete first;
        total -= gone;
        // m_lines runs in display order, so what stands before the new first root belongs to the
        // deleted one. The search compares pointers and never follows them. With no root left,
        // head is null, nothing equals it and m_lines is emptied.
        QTreeWidgetItem* head = m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr;
        auto keep = m_lines.begin();
        while (keep != m_lines.end() && *keep != head) ++keep;
        m_lines.erase(m_lines.begin(), keep);
    }
    auto* root = new MessageLine(QStringList(message.text), image);
    m_tree->addTopLevelItem(root);
    m_lines.push_back(root);
    // Each detail becomes the child of the line before it: details A and B give root > A > B, and
    // m_lines receives root, A, B in that order.
    QTreeWidgetItem* last = root;
    for (const QString& detail : message.details) {
        auto* item = new MessageLine(last, QStringList(detail), image);
        m_lines.push_back(item);
        last = item;
    }
    // Opens the chain from the last detail's parent up to the root. The root had to be in the tree
    // before this, because setExpanded has no effect on an item outside one. A message without
    // details has nothing to open.
    for (QTreeWidgetItem* p = last->parent(); p; p = p->parent()) p->setExpanded(true);
    // This also moves the point from which the next Find starts.
    m_tree->setCurrentItem(last);
    // Scrolling lays the lines out, which takes their pictures: a frame that
    // was never shown scrolls at the pane's first show instead.
    if (m_tree->window()->isVisible()) {
        m_tree->scrollToBottom();
    } else {
        // eventFilter picks this up at the tree's next Show event.
        m_scrollDue = true;
    }
    if (message.messageBox) ZepMessageBox(message.text, ZEP_MB_OK);
}

void output_view::Find(const findParam& find) {
    if (!m_tree) return;
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!current) return;
    const int n = int(m_lines.size());
    bool passed = false;
    for (int k = 0; k < n; ++k) {
        QTreeWidgetItem* line = m_lines[find.searchDown ? k : n - 1 - k];
        if (!passed) {
            if (line == current) passed = true;
            continue;
        }
        if (MatchAndSelectItem(find, line)) return;
    }
}

bool output_view::MatchAndSelectItem(const findParam& find, QTreeWidgetItem* line) {
    QString text = line->text(0);
    QString pattern = find.text;
    if (!find.matchCase) {
        text = text.toUpper();
        pattern = pattern.toUpper();
    }
    // Without wildcards the pattern may stand anywhere in the line, and an empty pattern matches
    // any line.
    const bool match = find.useWildcards ? WildcardMatch(text, pattern) : text.contains(pattern);
    if (match) m_tree->setCurrentItem(line);
    return match;
}

void output_view::OnClearLog() {
    // Clearing the tree deletes its items, so m_lines has to be emptied with it, or Find would
    // follow dead pointers.
    if (m_tree) m_tree->clear();
    m_lines.clear();
}

void output_view::OnRightButtonDown(const QPoint& viewportPos, bool execMenu) {
    if (QTreeWidgetItem* hit = m_tree->itemAt(viewportPos)) m_tree->setCurrentItem(hit);
    // The last menu is deleted at the next right click and not when it closes, so
    // LastContextMenu() can still be read after it has closed. On the first click the pointer is
    // null, which delete accepts.
    delete m_menu;
    m_menu = new QMenu(this);
    QString text = QStringLiteral("ログのクリア");
    ApplyTermSwap(text);
    QAction* clear = m_menu->addAction(text);
    clear->setData(kClearLogCommand);
    connect(clear, &QAction::triggered, this, &output_view::OnClearLog);
    // popup() returns at once, unlike exec(), so the menu has to outlive this call. With execMenu
    // false the menu is built but not shown.
    if (execMenu) m_menu->popup(m_tree->viewport()->mapToGlobal(viewportPos));
}

bool output_view::eventFilter(QObject* watched, QEvent* event) {
    if (m_tree && watched == m_tree && event->type() == QEvent::Show && m_scrollDue) {
        // After the show's layout: the tab gives the tree its size later.
        m_scrollDue = false;
        QMetaObject::invokeMethod(m_tree, [tree = m_tree] { tree->scrollToBottom(); }, Qt::QueuedConnection);
    }
    if (m_tree && watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            OnRightButtonDown(mouse->position().toPoint());
            // The press is used up here, since the selection has already been made; other buttons
            // go on to the tree.
            return true;
        }
    }
    return ZEPFormView::eventFilter(watched, event);
}

void RegisterOutputViewFactory() {
    ZepDocManager::Instance().RegisterViewFactory(output_ids::kOutputTemplate, [](ZepDocument&) -> QWidget* { return new output_view; });
}
