// One QAction per command id, with the update rules that decide whether a
// command is enabled or ticked: run before a menu opens and on an idle timer
// for tool bars. Menus and tool bars are built by number from the tables.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QToolBar;
class QWidget;

struct ZepCmdUI {
    unsigned id = 0;
    bool enabled = true;
    bool checked = false;
};

using ZepUpdateRule = std::function<void(ZepCmdUI&)>;

class ZepCommandTable : public QObject {
    Q_OBJECT
public:
    // Lives on the GUI thread.
    static ZepCommandTable& Instance();

    QAction* Action(unsigned id);
    void SetHandler(unsigned id, std::function<void()> handler);
    void SetUpdateRule(unsigned id, ZepUpdateRule rule);
    void SetCheckable(unsigned id, bool checkable);

    // Runs the rules of the given actions (commands without a rule stay enabled).
    void UpdateActions(const QList<QAction*>& actions);

    // Menu by number, texts through the term swap; its rules run whenever it opens.
    QMenu* LoadMenu(unsigned menuId, QWidget* parent = nullptr);
    // Tool bar with these commands (0 = separator), caption from a string id.
    QToolBar* MakeToolBar(unsigned toolBarId, unsigned captionStringId, QWidget* parent = nullptr);
    // The ids of a tool bar's buttons in order (0 = separator).
    static std::vector<unsigned> ToolBarCommands(unsigned toolBarId);
    // Runs the rules of every tool bar made here (the idle timer calls it).
    void UpdateToolBars();

    // Context menus by name (the menu's first pop-up is shown).
    void RegisterContextMenu(const QString& name, unsigned menuId) { m_contextMenus[name] = menuId; }
    unsigned ContextMenuId(const QString& name) const {
        auto it = m_contextMenus.find(name);
        return it == m_contextMenus.end() ? 0 : it->second;
    }

    // Drops every action, rule and tool bar (tests).
    void Clear();

private:
    ZepCommandTable();
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, ZepUpdateRule> m_rules;
    std::vector<QToolBar*> m_toolBars;
    std::map<QString, unsigned> m_contextMenus;
    QTimer* m_idle = nullptr;
};
