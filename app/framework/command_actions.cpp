/*
 * Keeps one shared QAction per command id and builds menus and tool bars from these, so that
 * handler, shortcut and state are set in one place. Menus are read from a text resource, tool bars
 * from fixed id lists. Update rules decide whether a command is enabled or checked: they run when
 * a menu is about to open, and on a timer for tool bars, which stay visible and have no such
 * moment. Clear drops the actions and rules, after which both must be set up again.
 */
#include "framework/command_actions.h"

#include "framework/icon_registry.h"
#include "framework/term_strings.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

// Turns the two-character sequences of the resource into real characters. LoadMenu relies on the
// real tab to part caption and shortcut.
QString UnescapeCommandText(QString text) {
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return text;
}

}  // namespace

ZepCommandTable& ZepCommandTable::Instance() {
    // Allocated and left alive, so its actions and timer are not destroyed during static
    // destruction, when the application object may be gone.
    static ZepCommandTable* table = new ZepCommandTable;
    return *table;
}

ZepCommandTable::ZepCommandTable() {
    // The timer is created idle; the first tool bar starts it.
    m_idle = new QTimer(this);
    m_idle->setInterval(250);
    connect(m_idle, &QTimer::timeout, this, &ZepCommandTable::UpdateToolBars);
}

QAction* ZepCommandTable::Action(unsigned id) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) return it->second;
    auto* action = new QAction(this);
    // UpdateActions reads the id back from here to find the rule. The icon is looked up only at
    // creation, so one registered later does not reach an existing action.
    action->setData(id);
    if (HasZepIcon(id)) action->setIcon(ZepIcon(id));
    m_actions.emplace(id, action);
    return action;
}

void ZepCommandTable::SetHandler(unsigned id, std::function<void()> handler) {
    QAction* action = Action(id);
    // Drops the earlier handler; without this a second call would add to it and one click would
    // run both. An empty handler leaves the command without effect.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [handler] {
        if (handler) handler();
    });
}

void ZepCommandTable::SetUpdateRule(unsigned id, ZepUpdateRule rule) {
    // Creates the action if needed, so that a rule can be set before any menu or tool bar uses the
    // command.
    Action(id);
    m_rules[id] = std::move(rule);
}

void ZepCommandTable::SetCheckable(unsigned id, bool checkable) { Action(id)->setCheckable(checkable); }

void ZepCommandTable::UpdateActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (action->isSeparator() || action->menu()) continue;
        bool ok = false;
        const unsigned id = action->data().toUInt(&ok);
        // Actions whose data holds no number are not commands of this table and keep their state,
        // as do commands without a rule.
        if (!ok) continue;
        auto rule = m_rules.find(id);
        if (rule == m_rules.end()) continue;
        ZepCmdUI ui;
        ui.id = id;
        ui.checked = action->isChecked();
        rule->second(ui);
        action->setEnabled(ui.enabled);
        // setChecked emits toggled but not triggered, so refreshing the state does not run the
        // command's handler.
        if (action->isCheckable()) action->setChecked(ui.checked);
    }
}

// Reads the resource line by line up to the wanted menu and builds it with a stack whose top
// receives new entries. Returns null if the resource does not open or holds no such menu. The
// parent owns the result; with a null parent the caller does.
QMenu* ZepCommandTable::LoadMenu(unsigned menuId, QWidget* parent) {
    InitQuarrinResources();
    QFile file(QStringLiteral(":/quarrin/menus.txt"));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QMenu* root = nullptr;
    std::vector<QMenu*> stack;
    bool inside = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QString word = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1);
        if (word == QLatin1String("menu")) {
            // A menu's section runs up to the next "menu" line, so reaching one while inside ends
            // the search.
            if (inside) break;
            inside = rest.toUInt() == menuId;
            if (inside) {
                root = new QMenu(parent);
                stack = {root};
            }
            continue;
        }
        if (!inside) continue;
        if (word == QLatin1String("popup")) {
            QString text = UnescapeCommandText(rest);
            ApplyTermSwap(text);
            QMenu* sub = stack.back()->addMenu(text);
            // The actions are fetched when the submenu opens, since at this point it is still
            // empty.
            connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateActions(sub->actions()); });
            stack.push_back(sub);
        } else if (word == QLatin1String("end")) {
            // The root stays on the stack, so back() remains valid even after an extra "end".
            if (stack.size() > 1) stack.pop_back();
        } else if (word == QLatin1String("separator")) {
            stack.back()->addSeparator();
        } else if (word == QLatin1String("item")) {
            const unsigned id = rest.section(u' ', 0, 0).toUInt();
            QString text = UnescapeCommandText(rest.section(u' ', 1));
            ApplyTermSwap(text);
            QAction* action = Action(id);
            // The part after the tab becomes the shortcut: "Open", tab, "Ctrl+O" gives the caption
            // "Open" and the shortcut Ctrl+O. It is set on the shared action, so the menu loaded
            // last decides; an item without a tab leaves it alone.
            const qsizetype tab = text.indexOf(u'\t');
            if (tab >= 0) {
                action->setShortcut(QKeySequence(text.mid(tab + 1)));
                text = text.left(tab);
            }
            if (action->text().isEmpty()) action->setText(text);
            if (action->text() != text) {
                // The same command with another caption in this menu.
                auto* local = new QAction(text, stack.back());
                local->setData(id);
                connect(local, &QAction::triggered, action, &QAction::trigger);
                action = local;
            }
            stack.back()->addAction(action);
        }
    }
    if (root) connect(root, &QMenu::aboutToShow, this, [this, root] { UpdateActions(root->actions()); });
    return root;
}

// A 0 in a list marks a separator. An unknown tool bar gives an empty list, for which MakeToolBar
// returns null.
std::vector<unsigned> ZepCommandTable::ToolBarCommands(unsigned toolBarId) {
    switch (toolBarId) {
        case ZEP_TOOLBAR_STANDARD: return {ZEP_ID_PROJECT_NEW, ZEP_ID_PROJECT_OPEN, ZEP_ID_PROJECT_SAVE_AS, ZEP_ID_PROJECT_SAVE, 0, ZEP_ID_APP_ABOUT, ZEP_ID_HELP};
        case ZEP_TOOLBAR_FIND: return {ZEP_ID_FIND_DIALOG, ZEP_ID_FIND_BOX, ZEP_ID_FIND_PREVIOUS, ZEP_ID_FIND_NEXT, ZEP_ID_FIND_MATCH_CASE, ZEP_ID_FIND_WILDCARD, 0, ZEP_ID_CALL_RELATION_SEARCH, ZEP_ID_NARROW_TARGETS, ZEP_ID_STACK_TOP_PATHS};
        case ZEP_TOOLBAR_FULL_SCREEN: return {ZEP_ID_FULL_SCREEN};
        default: return {};
    }
}

QToolBar* ZepCommandTable::MakeToolBar(unsigned toolBarId, unsigned captionStringId, QWidget* parent) {
    const auto ids = ToolBarCommands(toolBarId);
    if (ids.empty()) return nullptr;
    auto* bar = new QToolBar(LoadTermString(captionStringId), parent);
    // QMainWindow needs a distinct object name to save and restore the position of a tool bar.
    bar->setObjectName(QStringLiteral("ToolBar%1").arg(toolBarId));
    for (unsigned id : ids) {
        if (id == 0)
            bar->addSeparator();
        else
            bar->addAction(Action(id));
    }
    m_toolBars.push_back(bar);
    // The parent owns the bar and may delete it at any time; its pointer must leave the list
    // before the next timer tick uses it. The last one to go stops the timer.
    connect(bar, &QObject::destroyed, this, [this, bar] {
        m_toolBars.erase(std::remove(m_toolBars.begin(), m_toolBars.end(), bar), m_toolBars.end());
        if (m_toolBars.empty()) m_idle->stop();
    });
    if (!m_idle->isActive()) m_idle->start();
    return bar;
}

void ZepCommandTable::UpdateToolBars() {
    for (QToolBar* bar : m_toolBars) UpdateActions(bar->actions());
}

void ZepCommandTable::Clear() {
    // Stopped first, so that no tick runs on an emptied table. The tool bars themselves are not
    // deleted, only forgotten.
    m_idle->stop();
    m_toolBars.clear();
    m_rules.clear();
    m_contextMenus.clear();
    // Deleting an action also removes it from the menus and tool bars that show it. Pointers
    // obtained from Action earlier are invalid from here on.
    for (auto& [id, action] : m_actions) delete action;
    m_actions.clear();
}
