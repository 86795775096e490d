// The option store of the open project: the option table, its two options
// files, the exclusion-list file and the options dialog that views them.
#pragma once

#include "project/delete_node_list.h"
#include "core/option_keys.h"
#include "project/option_catalogue.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CProjectTestDlg;
class QMenu;
class QWidget;

// A font as the font option names it; height in pixels, negative for the
// character height.
struct FontDescription {
    QString faceName;
    int height = 0;
};

// The font a view draws a font option with. "Terminal", which this platform
// does not have, is the system's fixed font; the text of the option stays.
QFont MakeViewFont(const FontDescription& font);

class ProjectManager {
public:
    static ProjectManager& Instance();
    ~ProjectManager();

    // A copy of the value; the empty text for a key outside the catalogue.
    // Before the first Load the defaults answer.
    QString GetOption(int group, int item, int sub = 0) const;
    QString GetOption(const ZepOption& key) const { return GetOption(int(key.group), int(key.item), int(key.sub)); }
    // Changes an existing key and shows the value in the grid (on the GUI
    // thread; callable from a worker); a key outside the catalogue is ignored.
    void SetOption(int group, int item, const QString& value) { SetOption(group, item, 0, value); }
    void SetOption(int group, int item, int sub, const QString& value);
    void SetOption(const ZepOption& key, const QString& value) {
        SetOption(int(key.group), int(key.item), int(key.sub), value);
    }
    // Tests only: a value for any key, also outside the catalogue.
    void SetOptionForTest(int group, int item, int sub, const QString& value);
    void SetOptionForTest(const ZepOption& key, const QString& value) {
        SetOptionForTest(int(key.group), int(key.item), int(key.sub), value);
    }

    // Reads an options file over the values held. The archive's and the
    // file system's exceptions reach the caller; the table is unchanged then.
    void Load(QWidget* owner, const QString& path);
    // Writes Options.xml (every row) or, with defaults set, OptionsDefault.xml
    // (no rows of group 132). Raises as Load does; the old file survives.
    void Save(const QString& path, bool defaults = false);
    // Back to the defaults, no exclusion list and no accepted version (tests).
    void Clear();

    // Option 132/1 as a number: "3.11" gives 311, "2.1" 209. Raises
    // std::invalid_argument or std::out_of_range for a text stof refuses.
    int GetProjectVersion() const;
    // The font of a font option (empty text: option 162/160); 0, or -1 when
    // the text names no face. Without dpi the main window's is used.
    int GetFontOption(const QString& text, FontDescription& font) const;
    static int GetFontOption(const QString& text, FontDescription& font, int dpi);
    static int MainWindowDpi();

    // Build information and read-only state; the number of categories.
    int RefreshTargetTexts();
    // The target texts 132/469 and, comparing two builds, 132/470.
    void WriteBuildInfo();
    void ShowOptionDialog();
    // Null until the dialog is first needed.
    CProjectTestDlg* OptionDialog() const;

    // The project-file version text the last project open accepted.
    QString AcceptedVersionText() const;
    void SetAcceptedVersionText(const QString& text);

    // DeleteNodeList.dnl of a project folder.
    void LoadDeleteNodeList(const QString& folder);
    void SaveDeleteNodeList(const QString& folder) const;
    // The exclusion-list dialog belongs to the graph dialogs, which attach
    // it here; without it these do nothing.
    struct DeleteNodeListDialog {
        std::function<void(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs)> add;
        std::function<void()> show;
        std::function<bool()> visible;
    };
    void SetDeleteNodeListDialog(DeleteNodeListDialog dialog) { m_deleteListDialog = std::move(dialog); }
    // Each pair: the name identifier of a node chosen in a view, its node id.
    void AddDeleteNodeList(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs);
    void ShowDeleteNodeList();
    bool IsDeleteNodeListVisible() const;
    // Number of keys in the display order; from 1 on, item 33029 of the
    // menu reads string 120.
    int UpdateExcludeMenuItem(QMenu* menu) const;

    // Everything a project open replaces, to put back when it fails.
    struct State {
        OptionTable table;
        DeleteNodeList deleteNodes;
        QString acceptedVersion;
    };
    State Snapshot() const;
    void Restore(const State& state);

    // The dialog's access to the table.
    OptionTable Table() const;
    void ReplaceTable(const OptionTable& table);

private:
    ProjectManager() = default;
    OptionTable& TableLocked() const;
    // The dialog follows a changed value or a changed table.
    void RefreshGrid(const OptionId* key, const QString& value);
    CProjectTestDlg* EnsureDialog();

    mutable std::recursive_mutex m_mutex;
    mutable std::unique_ptr<OptionTable> m_table;  // made on first use
    std::map<OptionId, QString> m_testValues;
    QString m_acceptedVersion;
    QPointer<QWidget> m_owner;
    QPointer<QObject> m_dialog;  // a CProjectTestDlg
    DeleteNodeListDialog m_deleteListDialog;
};

// Reads OptionsDefault.xml from the configuration folder when it is there,
// else from the program folder; any failure keeps the values held. True
// when a file was loaded.
bool LoadDefaultOptions(QWidget* owner, const QString& programFolder);
// Where the options dialog writes the defaults.
QString DefaultOptionsWritePath();
