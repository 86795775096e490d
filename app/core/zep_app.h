// The application object: start-up, the document templates, the batch
// request of a command-line start.
#pragma once

#include "core/zep_command_line.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QObject;
class ZepDocTemplate;
class ZepDocument;

// Seam of the main frame (observer 128), made through a factory.
class IZepMainFrame {
public:
    virtual ~IZepMainFrame() = default;
    // Loads the frame from its menu resource; false when it cannot be made.
    virtual bool LoadFrame(unsigned resourceId) = 0;
    virtual void ShowWindow(bool show) = 0;
    virtual void UpdateWindow() = 0;
    virtual QObject* Window() = 0;
};

// Project creation and opening, save, view update and the variable-access
// build, carried out by the main frame.
class ProjectLifecycle {
public:
    virtual ~ProjectLifecycle() = default;
    // Zero on success.
    virtual int ProjectNewCommon(const QString& name, const QString& parentFolder, const QString& objectFile1,
                                 const QString& objectFile2, bool commandLine) = 0;
    virtual int OpenProject(const QString& path) = 0;
    // Said before a new project is made when the run saves it and closes once
    // its work is done (a batch), so the frame may write what will not change
    // again early, beside the rest of the open.
    virtual void SetSavedWhenDone(bool on) { (void)on; }
    virtual int SaveProject() = 0;
    virtual void ViewUpdate() = 0;
    virtual void BuildVarAccessData() = 0;
};

struct ZepMemoryFigures {
    std::uint64_t workingSet = 0;   // bytes
    std::uint64_t usedVirtual = 0;  // MiB
};

// What start-up needs of the world, replaceable by tests.
struct ZepAppServices {
    std::function<std::unique_ptr<IZepMainFrame>()> createFrame;
    std::function<ProjectLifecycle*(IZepMainFrame&)> lifecycle;
    std::function<std::tm()> localTime;
    std::function<std::int64_t()> clockMs;
    std::function<ZepMemoryFigures()> memory;
    std::function<void(int)> exitProcess;
};

ZepMemoryFigures ReadProcessMemory();

class CZEPApp {
public:
    CZEPApp();
    ~CZEPApp();

    // Replaces the defaults (tests, and the main frame once it exists).
    void SetServices(ZepAppServices services);

    // Arguments after the program name, Qt's own options already removed.
    bool InitInstance(const QStringList& arguments);

    // At the end of the message loop, while the Qt application still exists:
    // the main frame and every open document go.
    int ExitInstance();

    IZepMainFrame* MainFrame() const { return m_frame.get(); }
    const CZEPCommandLineInfo& CommandLine() const { return m_cmdInfo; }
    // Known before the project opens: the folder a command-line batch will
    // ask the whole call graph's report into, so that its pictures may be
    // drawn while the rest of the open goes on. Empty when it asks for none,
    // or when it also opens impact graphs, which mark the graph first.
    const QString& BatchCallGraphReportFolder() const { return m_strBatchCallGraphReport; }
    const QString& HelpFilePath() const { return m_strHelpFile; }
    bool NonClientDpi() const { return m_bNonClientDpi; }

    // Before the saved window state is loaded: the edit pop-up menu.
    void PreLoadState();
    // The recent-project list of the profile (at most four).
    const QStringList& RecentFiles() const { return m_recentFiles; }

    // Registers the document templates in their fixed order and fills the slots.
    void RegisterDocTemplates();
    ZepDocTemplate* Slot(int index) const { return m_slots[index]; }

    ZepDocument* OpenSourceDocument(const QString& path, bool build1);
    ZepDocument* OpenDiffDocument(const QString& path);
    ZepDocument* OpenUmlDocument(const QString& path);
    ZepDocument* OpenPartialCallGraphDocument(const QString& path);
    ZepDocument* OpenPartialClassRelationDocument(const QString& path);
    ZepDocument* OpenPartialFileRelationDocument(const QString& path);

    // Command-state rule of the help index command: always disabled.
    static bool IsHelpIndexEnabled() { return false; }
    void OnHelpIndex();

    // Partial-view registries kept by the partial graph views.
    int m_nPartialCallGraphCount = 0;
    int m_nPartialCallGraphRecent = -1;
    std::map<std::uint64_t, std::vector<std::uint64_t>> m_mapPartialCallGraph;
    int m_nPartialFileRelationCount = 0;
    std::map<std::uint64_t, std::vector<std::uint64_t>> m_mapPartialFileRelation;
    int m_nPartialClassRelationCount = 0;
    std::map<std::uint64_t, std::vector<std::uint64_t>> m_mapPartialClassRelation;

    enum SlotIndex { kSource1 = 0, kSource2, kDiff, kUml, kPartialCallGraph, kPartialClassRelation, kPartialFileRelation, kSlotCount };

private:
    bool CommandLineStartUp();
    bool MakeReportFolder(const QString& folder);
    // The folders the command line names for the list reports and the call
    // graph's report.
    QString ListReportFolder() const;
    QString CallReportFolder() const;
    // The project's folder the relative report folders are in, with a
    // trailing separator.
    QString ProjectFolder() const;
    ZepDocument* OpenSlot(int index, const QString& path);
    void LogTempDrive();
    void LogVersion();

    void LoadStdProfileSettings(int maxRecent);

    bool m_bNonClientDpi = false;
    QStringList m_recentFiles;
    QString m_strHelpFile;
    QString m_strBatchCallGraphReport;
    CZEPCommandLineInfo m_cmdInfo;
    std::unique_ptr<IZepMainFrame> m_frame;
    ZepDocTemplate* m_slots[kSlotCount] = {};
    ZepAppServices m_services;
};

// The one application object.
CZEPApp& theApp();

// The program version as "a.b.c.d".
QString ZepProductVersion();
