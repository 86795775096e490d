// What the main frame's commands and messages need of the other subsystems:
// their dialogs (by result), the program objects and the source resolution.
// Each has a plain default; tests replace them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct findParam;
class QObject;
class QWidget;

struct FrameServices {
    // Dialogs, by their results.
    std::function<int()> selectAnalysisFiles;
    std::function<bool()> reanalyzeAll;
    std::function<int(int build)> editSourcePath;
    std::function<int(bool comparison)> narrowTargets;
    // The process-wide narrowing flag the narrowing dialog leaves.
    std::function<bool()> narrowingFlag;
    std::function<int(int mode)> nodeRelationEditor;
    // Changes the parameters and the text when not cancelled.
    std::function<int(findParam& param, const QStringList& history, QString& text)> findDialog;
    std::function<int()> closeQuestion;
    // The chosen folder, or an empty text when the browser is cancelled.
    std::function<QString(const QString& title, const QString& start)> browseFolder;
    std::function<int(bool comparison, bool confirm)> sourceRootDialog;
    std::function<int(unsigned reportId)> reportDialog;
    // 497 without a caller function (command 33033).
    std::function<void()> undetectedLinkDialog;
    // The analysis run over the two source roots (an empty root 2: build 1 alone).
    std::function<bool(QWidget* parent, const QString& root1, const QString& root2, bool clearSkipped,
                       bool cancelable)>
        analyzeAll;
    std::function<void()> optionDialog;

    // Project work.
    std::function<int(const QString& folder, bool forceSymbols)> saveProject;
    std::function<int(const QString& object1, const QString& object2)> newProject;
    std::function<void()> viewUpdate;
    std::function<void()> refreshObjectFileNames;

    // Program objects, build 1 or 2.
    std::function<void(int build, bool on)> setGrepEnabled;
    std::function<bool(int build)> isGrepEnabled;
    std::function<bool(int build, int flags)> setDispFlags;
    std::function<void(int mode)> recalculateMetrics;
    std::function<void()> applyAnalysisOptions;
    std::function<bool()> fileNarrowingApplied;
    std::function<void(bool comparison)> buildNarrowingCandidates;
    std::function<void(bool comparison)> applyNarrowingSelection;
    std::function<bool(int build)> hasVeneerFunctions;  // may throw
    std::function<int(int build)> programKind;
    std::function<int()> nodeRelationRuleCount;
    std::function<QString(int build)> taggedObjectPath;
    std::function<std::uint64_t(int build)> objectFileStamp;
    // Object files above these sizes (bytes) ask before the long work:
    // the whole-program stack search, the symbol save.
    static constexpr std::uint64_t kLargeForStackSearch = 800000;
    static constexpr std::uint64_t kLargeForSymbolSave = 300000;
    // The node's declaration with its file: the path and the 1-based line.
    std::function<bool(int build, std::uint64_t node, QString& path, int& line)> declaration;

    // Source resolution of a listing table (0 program view, 1 comparison);
    // unset while no source viewer is built, and then nothing is resolved.
    std::function<QString(int table, const QString& path, bool& cancel, int build)> resolveSourcePath;
    // Loads the file into a source viewer at the line.
    std::function<void(QWidget* view, const QString& file, int line)> showSourceLine;
    // In place of a source not on this machine: the listing document and
    // address of the function (node) or of the line; false without code there.
    std::function<bool(bool build1, const QString& path, int line, std::uint64_t node, QString& document,
                       std::uint64_t& address)>
        disassemblyOf;
    // Shows the disassembly at the address in a program view.
    std::function<void(QWidget* view, std::uint64_t address)> showDisassembly;

    // Number of paths the stack path window lists (message 1298), its
    // stored ones when it lists none; 0 without the window.
    std::function<int(QObject* window)> stackPathCount;
    // Starts a process without a shell; false when it cannot start.
    std::function<bool(const QString& program, const QStringList& args, const QString& folder)> startProcess;
    // Ends the run with the code (the application's event loop returns it).
    std::function<void(int code)> exitProcess;
};

FrameServices& GetFrameServices();

// True after a batch request that names a list-report folder (the call
// graph view reads it).
extern bool g_bBatchListReport;

// A report a view cannot write in a batch: the line goes to stderr, the log
// and the output pane, and the batch ends with a failure.
void RefuseBatchReport(const QString& text);
// Reports refused since the batch asked for them.
int BatchRefusalCount();
void ResetBatchRefusals();
// An error line of a batch: stderr, the log and the output pane.
void BatchErrorLine(const QString& text);

// A function name as a file name: kept when it fits NAME_MAX with the
// suffix and no slash is in it, else a prefix and a hash of the full name.
QString FileNameForTitle(const QString& name, const QString& suffix);
// Back to the defaults.
void ResetFrameServices();
// The defaults the shell gives (its dialogs and the program objects), set
// once by the program's registration.
void SetFrameServiceDefaults(FrameServices (*make)());
