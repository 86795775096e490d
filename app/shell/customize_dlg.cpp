/*
 * Edits command shortcuts, tool bar looks and external tools in one tabbed dialog, and stores the
 * first two as text lines in the history. Key edits go to m_pending and option edits stay in the
 * check boxes, so neither takes effect before accept. Tools differ: their page writes to the
 * shared list by itself, so cancelling puts back a copy. Loading, saving and resetting keys share
 * a table of original keys, which must be filled for a command before its keys change.
 */
#include "shell/customize_dlg.h"

#include "framework/command_actions.h"
#include "controls/main_frm_helpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::map<unsigned, QList<QKeySequence>>& Defaults() {
    static std::map<unsigned, QList<QKeySequence>> defaults;
    return defaults;
}

QList<QKeySequence> CurrentShortcuts(unsigned id) { return ZepCommandTable::Instance().Action(id)->shortcuts(); }

// Menu caption without its mnemonic marker and key text.
QString CommandCaption(const QAction* a) {
    // For "開く(&O)" followed by a tab and "Ctrl+O", the key text goes first, then the four
    // characters from the bracket on, leaving "開く". "&File" just loses its ampersand. Requiring
    // the closing bracket three places on spares longer bracketed text.
    QString text = a->text();
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0) text.truncate(tab);
    const qsizetype open = text.indexOf(QLatin1String("(&"));
    if (open >= 0 && text.indexOf(u')', open) == open + 3) text.remove(open, 4);
    text.remove(u'&');
    return text.trimmed();
}

// Walks submenus depth first and takes the actions whose data is a nonzero number. A command found
// twice keeps its first place and caption. Zero is refused, as CurrentCommand uses it for no
// selection.
void CollectCommands(const QMenu* menu, std::vector<std::pair<unsigned, QString>>& out) {
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
            CollectCommands(a->menu(), out);
            continue;
        }
        bool ok = false;
        const unsigned id = a->data().toUInt(&ok);
        if (!ok || id == 0) continue;
        if (std::none_of(out.begin(), out.end(), [id](const auto& c) { return c.first == id; }))
            out.emplace_back(id, CommandCaption(a));
    }
}

// Swallows tool tips of the tool bars while screen tips are off.
class TipFilter : public QObject {
public:
    explicit TipFilter(QObject* parent) : QObject(parent) { setObjectName(Name()); }
    static QString Name() { return QStringLiteral("ScreenTipFilter"); }
    // Returning true stops the event before the button sees it; events of other types pass
    // through.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

// One row ties a history name, a check box and a field together, so loading, saving and the
// options page loop over the same table. The name is also the object name of the box and its key
// in m_options.
struct OptionRow {
    const char* name;
    const char* caption;
    bool CustomizeOptions::*field;
    bool fullOnly;
};
constexpr OptionRow kOptionRows[] = {
    {"LargeIcons", "大きいアイコン(&L)", &CustomizeOptions::largeIcons, false},
    {"ScreenTips", "ツールバーにヒントを表示する(&T)", &CustomizeOptions::screenTips, false},
    {"ShortcutsInTips", "ヒントにショートカット キーを表示する(&H)", &CustomizeOptions::shortcutsInTips, false},
    {"TextLabels", "ボタンにテキストを表示する(&X)", &CustomizeOptions::textLabels, true},
    {"MenuAnimations", "メニューのアニメーション(&A)", &CustomizeOptions::menuAnimations, true},
};

}  // namespace

// ---- Options ----

CustomizeOptions LoadCustomizeOptions() {
    // Starts from the defaults, so a missing or malformed line leaves its field alone.
    // "LargeIcons=1" sets true, while "LargeIcons=1=0" has the value "1=0" and is ignored.
    CustomizeOptions o;
    for (const QString& line : LoadHistoryStrings(QStringLiteral("Options"))) {
        const QString name = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        for (const OptionRow& row : kOptionRows)
            if (name == QLatin1String(row.name) && (value == u'0' || value == u'1')) o.*row.field = value == u'1';
    }
    return o;
}

void SaveCustomizeOptions(const CustomizeOptions& options) {
    QStringList lines;
    for (const OptionRow& row : kOptionRows)
        lines << QStringLiteral("%1=%2").arg(QLatin1String(row.name)).arg(options.*row.field ? 1 : 0);
    SaveHistoryStrings(QStringLiteral("Options"), lines);
}

void ApplyToolBarOptions(const CustomizeOptions& options, const std::vector<QToolBar*>& bars) {
    // This setting belongs to the whole application, not to the given bars, and is made even when
    // the list is empty.
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, options.menuAnimations);
    for (QToolBar* bar : bars) {
        if (!bar) continue;
        const int side = bar->style()->pixelMetric(options.largeIcons ? QStyle::PM_LargeIconSize
                                                                      : QStyle::PM_ToolBarIconSize, nullptr, bar);
        bar->setIconSize(QSize(side, side));
        bar->setToolButtonStyle(options.textLabels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        // Found by name: the class has no meta object of its own to look it up by.
        QObject* filter = bar->findChild<QObject*>(TipFilter::Name(), Qt::FindDirectChildrenOnly);
        // One filter serves all the buttons of a bar and is owned by the bar, so repeated calls
        // with tips off reuse it.
        if (!options.screenTips && !filter) filter = new TipFilter(bar);
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            // Built from the action's text, not from its present tip, so a second call does not
            // append the key twice. Only the first shortcut is named: a command with Ctrl+O and F3
            // gets "(Ctrl+O)".
            QString tip = CommandCaption(a);
            const QKeySequence key = a->shortcut();
            if (options.shortcutsInTips && !key.isEmpty())
                tip += QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText));
            a->setToolTip(tip);
            if (QWidget* button = bar->widgetForAction(a)) {
                button->removeEventFilter(filter);
                if (!options.screenTips) button->installEventFilter(filter);
            }
        }
        // Deleting waits until the loop has detached the filter from the buttons.
        if (options.screenTips && filter) delete filter;
    }
}

// ---- Shortcuts ----

QList<QKeySequence> DefaultShortcuts(unsigned id) {
    // The first call for an id takes a snapshot of its current keys, and later calls return that
    // snapshot. Callers must therefore ask before they change a command; a first call made
    // afterwards would record the changed keys as defaults.
    auto it = Defaults().find(id);
    if (it == Defaults().end()) it = Defaults().emplace(id, CurrentShortcuts(id)).first;
    return it->second;
}

void SaveShortcuts(const ShortcutMap& keys) {
    QStringList lines;
    // Commands this sheet did not show keep what they had.
    for (const QString& line : LoadHistoryStrings(QStringLiteral("Shortcuts")))
        if (!keys.count(line.section(u'=', 0, 0).toUInt())) lines << line;
    for (const auto& [id, list] : keys) {
        // A command back at its defaults gets no line, and its old one was not copied above, so a
        // reset removes it from the history.
        if (list == DefaultShortcuts(id)) continue;
        // Command 57 with two keys becomes "57=Ctrl+K; Ctrl+J".
        lines << QStringLiteral("%1=%2").arg(id).arg(QKeySequence::listToString(list, QKeySequence::PortableText));
    }
    SaveHistoryStrings(QStringLiteral("Shortcuts"), lines);
}

void ApplySavedShortcuts() {
    for (const QString& line : LoadHistoryStrings(QStringLiteral("Shortcuts"))) {
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        const unsigned id = line.left(eq).toUInt(&ok);
        if (eq < 0 || !ok || id == 0) continue;
        const QList<QKeySequence> keys = QKeySequence::listFromString(line.mid(eq + 1), QKeySequence::PortableText);
        // One unreadable key drops the whole line, so a command does not end up with only part of
        // its keys.
        if (std::any_of(keys.begin(), keys.end(),
                        [](const QKeySequence& k) { return k.isEmpty() || k[0].key() == Qt::Key_unknown; }))
            continue;
        // Called for its snapshot, not its result: once setShortcuts has run, the original keys
        // could no longer be recorded for OnReset and SaveShortcuts.
        DefaultShortcuts(id);
        ZepCommandTable::Instance().Action(id)->setShortcuts(keys);
    }
}

// ---- The sheet ----

CCustomizeSheet::CCustomizeSheet(unsigned pages, const QList<QMenu*>& categories, bool fullOptions, QWidget* parent)
    : QDialog(parent), m_categories(categories) {
    setObjectName(QStringLiteral("CustomizeSheet"));
    setWindowTitle(QStringLiteral("カスタマイズ"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);

    if (pages & kCustomizeShortcuts) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(QStringLiteral("ShortcutsPage"));
        auto* row = new QHBoxLayout(page);
        m_category = new QComboBox(page);
        // The union of all menus without duplicates, which becomes the last category.
        // m_categoryCommands runs parallel to the combo box entries, and ShowAssignedTo relies on
        // back() being this union.
        std::vector<std::pair<unsigned, QString>> all;
        for (QMenu* menu : categories) {
            std::vector<std::pair<unsigned, QString>> commands;
            CollectCommands(menu, commands);
            m_category->addItem(CommandCaption(menu->menuAction()));
            m_categoryCommands.push_back(commands);
            for (const auto& c : commands)
                if (std::none_of(all.begin(), all.end(), [&](const auto& a) { return a.first == c.first; })) all.push_back(c);
        }
        m_category->addItem(QStringLiteral("すべてのコマンド"));
        m_categoryCommands.push_back(all);
        // The comma joins two steps: the current keys are copied, then DefaultShortcuts records
        // them if it has no entry yet, before this sheet can change any.
        for (const auto& [id, caption] : all) m_pending[id] = CurrentShortcuts(id), DefaultShortcuts(id);
        m_commands = new QListWidget(page);
        m_keys = new QListWidget(page);
        m_keyEdit = new QKeySequenceEdit(page);
        m_assignedTo = new QLabel(page);
        m_assign = new QPushButton(QStringLiteral("割り当て(&A)"), page);
        m_remove = new QPushButton(QStringLiteral("削除(&R)"), page);
        m_reset = new QPushButton(QStringLiteral("すべてリセット(&S)"), page);
        auto label = [page](const char* text, QWidget* buddy) {
            auto* l = new QLabel(QString::fromUtf8(text), page);
            l->setBuddy(buddy);
            return l;
        };
        auto* left = new QVBoxLayout;
        left->addWidget(label("分類(&G):", m_category));
        left->addWidget(m_category);
        left->addWidget(label("コマンド(&C):", m_commands));
        left->addWidget(m_commands, 1);
        auto* middle = new QVBoxLayout;
        middle->addWidget(label("現在のキー(&U):", m_keys));
        middle->addWidget(m_keys, 1);
        middle->addWidget(label("新しいショートカット キー(&N):", m_keyEdit));
        middle->addWidget(m_keyEdit);
        middle->addWidget(m_assignedTo);
        auto* buttons = new QVBoxLayout;
        buttons->addSpacing(m_category->sizeHint().height());
        buttons->addWidget(m_assign);
        buttons->addWidget(m_remove);
        buttons->addWidget(m_reset);
        buttons->addStretch();
        row->addLayout(left, 1);
        row->addLayout(middle, 1);
        row->addLayout(buttons);
        // Connected only after the combo box is filled, because adding its first entry already
        // changes the index while the lists do not exist yet. The direct call of FillCommands
        // below makes up for that signal.
        connect(m_category, &QComboBox::currentIndexChanged, this, [this] { FillCommands(); });
        connect(m_commands, &QListWidget::currentRowChanged, this, [this] { ShowKeys(); });
        connect(m_keyEdit, &QKeySequenceEdit::keySequenceChanged, this, [this] { ShowAssignedTo(); });
        connect(m_assign, &QPushButton::clicked, this, [this] { OnAssign(); });
        connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
        connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
        m_tabs->addTab(page, QStringLiteral("キーボード"));
        FillCommands();
    }
    if (pages & kCustomizeOptions) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(QStringLiteral("OptionsPage"));
        auto* box = new QVBoxLayout(page);
        const CustomizeOptions now = LoadCustomizeOptions();
        for (const OptionRow& row : kOptionRows) {
            // A row skipped here keeps its stored value, since PendingOptions starts from the
            // history.
            if (row.fullOnly && !fullOptions) continue;
            auto* check = new QCheckBox(QString::fromUtf8(row.caption), page);
            check->setObjectName(QLatin1String(row.name));
            check->setChecked(now.*row.field);
            box->addWidget(check);
            m_options[QLatin1String(row.name)] = check;
        }
        if (QCheckBox* tips = OptionBox("ScreenTips"))
            if (QCheckBox* keys = OptionBox("ShortcutsInTips")) {
                // Disabling the box keeps its check mark, and PendingOptions still reads it.
                keys->setEnabled(tips->isChecked());
                connect(tips, &QCheckBox::toggled, keys, &QWidget::setEnabled);
            }
        box->addStretch();
        m_tabs->addTab(page, QStringLiteral("オプション"));
    }
    if (pages & kCustomizeTools) {
        // The page writes the list back when it goes; cancel puts this copy back.
        m_toolsBefore = ToolList();
        m_tools = new CCustomizePageTools(m_tabs);
        m_tabs->addTab(m_tools, QStringLiteral("ツール"));
    }

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    resize(560, 420);
}

CCustomizeSheet::~CCustomizeSheet() = default;

QCheckBox* CCustomizeSheet::OptionBox(const char* name) const {
    auto it = m_options.find(QLatin1String(name));
    return it == m_options.end() ? nullptr : it->second;
}

CustomizeOptions CCustomizeSheet::PendingOptions() const {
    CustomizeOptions o = LoadCustomizeOptions();
    for (const OptionRow& row : kOptionRows)
        if (QCheckBox* check = OptionBox(row.name)) o.*row.field = check->isChecked();
    return o;
}

unsigned CCustomizeSheet::CurrentCommand() const {
    if (!m_commands || !m_commands->currentItem()) return 0;
    return m_commands->currentItem()->data(Qt::UserRole).toUInt();
}

bool CCustomizeSheet::SelectCommand(unsigned id) {
    if (!m_commands) return false;
    for (int i = 0; i < m_commands->count(); ++i)
        if (m_commands->item(i)->data(Qt::UserRole).toUInt() == id) {
            m_commands->setCurrentRow(i);
            return true;
        }
    return false;
}

void CCustomizeSheet::FillCommands() {
    const int index = m_category->currentIndex();
    m_commands->clear();
    if (index < 0 || index >= int(m_categoryCommands.size())) return;
    for (const auto& [id, caption] : m_categoryCommands[std::size_t(index)]) {
        auto* item = new QListWidgetItem(caption, m_commands);
        item->setData(Qt::UserRole, id);
    }
    m_commands->setCurrentRow(0);
    // An empty category has no row to select, so the direct call makes sure that the key list and
    // the buttons are brought up to date.
    ShowKeys();
}

void CCustomizeSheet::ShowKeys() {
    // The rows follow the order of m_pending[id], because OnRemove uses the row number as an index
    // into it.
    m_keys->clear();
    const unsigned id = CurrentCommand();
    if (id != 0)
        for (const QKeySequence& k : m_pending[id]) m_keys->addItem(k.toString(QKeySequence::NativeText));
    if (m_keys->count() > 0) m_keys->setCurrentRow(0);
    m_remove->setEnabled(m_keys->count() > 0);
    ShowAssignedTo();
}

void CCustomizeSheet::ShowAssignedTo() {
    const QKeySequence key = m_keyEdit->keySequence();
    m_assign->setEnabled(!key.isEmpty() && CurrentCommand() != 0);
    QString owner;
    // Searches the pending keys, not those of the actions, so a key just moved in this sheet shows
    // its new owner.
    for (const auto& [id, keys] : m_pending)
        if (keys.contains(key))
            for (const auto& [cid, caption] : m_categoryCommands.back())
                if (cid == id) owner = caption;
    m_assignedTo->setText(key.isEmpty() || owner.isEmpty() ? QString() : QStringLiteral("現在の割り当て: ") + owner);
}

void CCustomizeSheet::OnAssign() {
    const unsigned id = CurrentCommand();
    const QKeySequence key = m_keyEdit->keySequence();
    if (id == 0 || key.isEmpty()) return;
    // One key starts one command: it leaves the command that had it.
    for (auto& [other, keys] : m_pending) keys.removeAll(key);
    // Appending must follow the removal, which covers this command too, or the new key would be
    // stripped again. Assigning a key the command already has moves it to the end of its list.
    m_pending[id].append(key);
    m_keyEdit->clear();
    ShowKeys();
}

void CCustomizeSheet::OnRemove() {
    const unsigned id = CurrentCommand();
    const int row = m_keys->currentRow();
    if (id == 0 || row < 0 || row >= m_pending[id].size()) return;
    m_pending[id].removeAt(row);
    ShowKeys();
}

void CCustomizeSheet::OnReset() {
    // Resets every command of the sheet, not just the selected one, but only in m_pending until
    // the sheet is accepted.
    for (auto& [id, keys] : m_pending) keys = DefaultShortcuts(id);
    ShowKeys();
}

void CCustomizeSheet::accept() {
    if (m_commands) {
        for (const auto& [id, keys] : m_pending) ZepCommandTable::Instance().Action(id)->setShortcuts(keys);
        SaveShortcuts(m_pending);
    }
    // This only stores the options; the bars change when ApplyToolBarOptions is called.
    if (!m_options.empty()) SaveCustomizeOptions(PendingOptions());
    if (m_tools) {
        m_tools->Commit();
        UpdateToolIcons();
    }
    QDialog::accept();
}

void CCustomizeSheet::reject() {
    if (m_tools) {
        // The page commits when destroyed: destroy it now, then restore.
        delete m_tools;
        // Clearing the pointer keeps ToolsPage from returning the deleted page and a second reject
        // from deleting it again. Keys and options need no undoing, as they were changed only
        // inside the sheet.
        m_tools = nullptr;
        ToolList() = m_toolsBefore;
    }
    QDialog::reject();
}
