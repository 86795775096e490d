// What project creation, opening and saving need of the projects
// subsystem's files, the symbol database and the call graph, with
// plain defaults; tests replace them.
#pragma once

#include "project/save_failures.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class CProgressDialog;
class QObject;
class QWidget;
class ZEPObserver;
class ZpNodeRelationRule;

// What the frame asks of the project dialog.
struct ProjectDialogRequest {
    bool openMode = false;  // open a saved project instead of creating one
    QString path;           // open mode: the preset project path
    QString presetA, presetB;
    bool commandLine = false;
    QString textC, textD;  // command line: may be changed by the dialog
};

// What the closed dialog offers.
struct ProjectDialogResult {
    bool newProject = false;
    QString folder;
    QStringList messages;
    QString textC, textD;
};

struct ProjectLifecycleServices {
    // Project files of the projects subsystem; each may throw.
    std::function<void(const QString& path)> loadTransPath;
    std::function<void(const QString& path)> saveTransPath;
    std::function<void(bool comparison, const QString& path)> loadFileDeGrep;
    std::function<void(const QString& path)> saveFileDeGrep;
    std::function<void(const QString& folder)> loadResultFiles;
    std::function<void(const QString& folder)> saveResultFiles;

    // The symbol database of a build (1 or 2); may throw.
    std::function<bool(int build)> isEntryDataChanged;
    std::function<void(int build, const QString& folder, const QString& objectFile, bool force)> saveEntryData;
    // The same save with its folder left staged, and the commit of that
    // folder (the string maps written again first).
    std::function<void(int build, const QString& folder, const QString& objectFile)> stageEntryData;
    std::function<void(int build)> finishStagedEntryData;
    // Both builds of a comparison staged side by side.
    std::function<void(const QString& folder, const QString& object1, const QString& object2)> stageEntryDataOfBoth;
    // A staged folder dropped unwritten, the data changed again.
    std::function<void(int build)> dropStagedEntryData;

    // The call graph view among the hub's observers: whether the observer
    // is one, its restore status (<0 waiting, 0 done, >0 pass again), its
    // window and the start of its timer.
    std::function<bool(ZEPObserver& observer)> isCallGraphView;
    std::function<int(ZEPObserver& observer)> restoreStatus;
    std::function<QObject*(ZEPObserver& observer)> viewWindow;
    std::function<void(ZEPObserver& observer, int timerId, int periodMs)> startViewTimer;
    // A new analysis project's call graph is built and laid out as soon as
    // its view is made, a new comparison's merged graph before the other
    // views are filled (true when the layout started); ended when no
    // notification will take it over.
    std::function<bool(ZEPObserver& observer, bool comparison)> startLayoutEarly;
    std::function<void(ZEPObserver& observer)> endLayoutEarly;
    // A saved project's call graph layout file is read on a worker while
    // the open goes on; the view's load takes what was read. Dropped when
    // the open ends early.
    std::function<void(const QString& folder)> readLayoutAhead;
    std::function<void()> dropLayoutAhead;
    // A saved one-build project's call graph is filled on a worker once its
    // rules are read, beside the other views' fill; the view's build takes
    // it. Dropped when the open ends without that build.
    std::function<void()> fillCallGraphAhead;
    std::function<void()> dropCallGraphAhead;

    // Called with each progress dialog of these operations just before it
    // runs (tests act on the real dialog).
    std::function<void(CProgressDialog& dialog)> progressDialogMade;
};


ProjectLifecycleServices& GetProjectLifecycleServices();
void ResetProjectLifecycleServices();

// The manual node relation rules of the program manager (build 1's nodes).
ZpNodeRelationRule& ProjectNodeRelationRules();
