// What the project-open threads do with the program objects and their
// neighbours, and how they report a failure. The thread entries themselves
// are CProjNewDlg::ThreadEntry_OpenNew and CProjNewDlg::ThreadEntry_OpenKizon.
#pragma once

#include "zp_error.h"

#include <QString>

#include <cstdint>
#include <exception>

struct ProgressThreadContext;
struct ZpFileStatus;
class QWidget;

// The threads' view of the rest of the system. The default acts on the two
// program objects of ZPManager, the notification hub and the progress
// dialog; tests derive from it to script the builds.
class ProjectOpenEnvironment {
public:
    virtual ~ProjectOpenEnvironment();

    // Build 1 or 2.
    virtual void SetEntryFolder(int build, const QString& folder);
    // Into build 1: the status of object file 2.
    virtual void SetOtherFileStatus(const ZpFileStatus& status);
    virtual void SetDispFlags(int flags);
    // Build 2 opens with build 1 as its partner.
    virtual void Open(int build, const QString& path, bool load);
    virtual void StartAnalysis(int build, bool load);

    // The source analysis of the projects subsystem.
    virtual bool ReadDiffOptions();
    virtual bool AnalyzeAll(QWidget* parent, const QString& root1, const QString& root2, bool clearSkipped,
                            bool cancelable);
    // The project metrics; 0 build 1, 2 both builds.
    virtual void GetAllDataP(int builds);

    // 1160 or 1161 to the progress dialog of the context.
    virtual void Post(ProgressThreadContext* context, unsigned message, std::uintptr_t wParam);
    // Notification 36 {kind, value} to the main frame.
    virtual void Progress(int kind, int value);
};

ProjectOpenEnvironment& GetProjectOpenEnvironment();
// The metrics load of GetAllDataP, given by the metrics views through the
// program's registration; unset, nothing is loaded.
void SetProjectMetricsLoader(void (*load)(int builds));
// Called on the open's thread once a saved one-build project's program is
// loaded, while the GUI thread still makes the views; unset, nothing.
void SetOneBuildLoadedHook(void (*loaded)());
// Null puts the default back.
void SetProjectOpenEnvironment(ProjectOpenEnvironment* environment);

// The report of a failed open or analysis step, by the kind of the caught
// exception: output pane, then a message box with only OK.
void ReportProjectOpenFailure(std::exception_ptr error);
// The text after 229 ("シンボルエントリに失敗しました。") for an error of the
// symbol library: the system's reason and the file when a database write
// failed (a full disk), the library's own text otherwise.
QString SymbolLibraryFailureText(const ZEPSymLibException& e);
