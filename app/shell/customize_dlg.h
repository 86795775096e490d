// The customize sheet of the frame's command bars: keys per command, the
// tool-bar options and the external-tools page, each shown by the commands
// that ask for it.
#pragma once

#include "controls/tools_page.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <list>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;

enum CustomizePage : unsigned {
    kCustomizeShortcuts = 1,
    kCustomizeOptions = 2,
    kCustomizeTools = 4,
};

// How the frame's tool bars look; kept in the history file as "Options".
struct CustomizeOptions {
    bool largeIcons = false;
    bool screenTips = true;
    bool shortcutsInTips = false;
    bool textLabels = false;
    bool menuAnimations = true;
    bool operator==(const CustomizeOptions&) const = default;
};
CustomizeOptions LoadCustomizeOptions();
void SaveCustomizeOptions(const CustomizeOptions& options);
// Icon size, button style, tips and menu animation of the given bars.
void ApplyToolBarOptions(const CustomizeOptions& options, const std::vector<QToolBar*>& bars);

using ShortcutMap = std::map<unsigned, QList<QKeySequence>>;
// The keys a command had before the user changed any.
QList<QKeySequence> DefaultShortcuts(unsigned id);
// "Shortcuts" holds "<id>=<keys>" for each command whose keys differ from its
// defaults (an empty key list clears them).
void SaveShortcuts(const ShortcutMap& keys);
// Gives the commands the keys of the history file; unreadable lines are skipped.
void ApplySavedShortcuts();

class CCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    // pages: CustomizePage bits; categories: the menus whose commands can get
    // keys, followed by an all-commands category; fullOptions adds the text
    // labels and menu animation switches.
    CCustomizeSheet(unsigned pages, const QList<QMenu*>& categories, bool fullOptions = false,
                    QWidget* parent = nullptr);
    ~CCustomizeSheet() override;

    QTabWidget* Tabs() const { return m_tabs; }
    QComboBox* CategoryBox() const { return m_category; }
    QListWidget* CommandList() const { return m_commands; }
    QListWidget* KeyList() const { return m_keys; }
    QKeySequenceEdit* KeyEdit() const { return m_keyEdit; }
    QLabel* AssignedTo() const { return m_assignedTo; }
    QPushButton* AssignButton() const { return m_assign; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* ResetButton() const { return m_reset; }
    QCheckBox* OptionBox(const char* name) const;
    CCustomizePageTools* ToolsPage() const { return m_tools; }
    // Selects a command of the shown category by id; false when it is not there.
    bool SelectCommand(unsigned id);
    // The keys as they will be when the sheet is accepted.
    const ShortcutMap& PendingShortcuts() const { return m_pending; }
    CustomizeOptions PendingOptions() const;

    void accept() override;
    void reject() override;

private:
    void FillCommands();
    void ShowKeys();
    void ShowAssignedTo();
    void OnAssign();
    void OnRemove();
    void OnReset();
    unsigned CurrentCommand() const;

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_category = nullptr;
    QListWidget* m_commands = nullptr;
    QListWidget* m_keys = nullptr;
    QKeySequenceEdit* m_keyEdit = nullptr;
    QLabel* m_assignedTo = nullptr;
    QPushButton* m_assign = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_reset = nullptr;
    std::map<QString, QCheckBox*> m_options;
    CCustomizePageTools* m_tools = nullptr;
    std::list<CToolRec> m_toolsBefore;
    QList<QMenu*> m_categories;
    // Commands per category, in menu order, with their captions.
    std::vector<std::vector<std::pair<unsigned, QString>>> m_categoryCommands;
    ShortcutMap m_pending;
};
