/*
 * Turns the editor options and dropped paths into plain values for the caller to act on: an
 * argument list, a program with its pattern, or the action a drop starts.
 */
#include "project/editor_commands.h"

#include "controls/main_frm_helpers.h"
#include "project/project_manager.h"

#include <QProcess>

QStringList BuildEditorArgv(const QString& program, const QString& pattern, const QString& file, int line) {
    QStringList argv{program};
    const QString number = QString::number(line);
    bool hasFile = false;
    for (QString word : QProcess::splitCommand(pattern)) {
        word.replace(QLatin1String("LINE"), number);
        if (word.contains(QLatin1String("FILE"))) {
            hasFile = true;
            word.replace(QLatin1String("FILE"), file);
        }
        argv << word;
    }
    // Without LINE or FILE the pattern says nothing to keep.
    if (!pattern.contains(QLatin1String("LINE")) && !hasFile) argv = QStringList{program};
    // A pattern of just +LINE gives +12 and then the file.
    if (!hasFile) argv << file;
    return argv;
}

bool GetExternalEditorOption(QString& program, QString& arguments) {
    program = ProjectManager::Instance().GetOption(opt::kEditorProgram);
    arguments = ProjectManager::Instance().GetOption(opt::kEditorArguments);
    return !program.isEmpty();
}

DropAction ClassifyDroppedFiles(const QStringList& paths, int projectMode) {
    if (projectMode != 0 || paths.isEmpty()) return DropAction::None;
    if (paths.size() == 1) return IsExeOrDllPath(paths[0]) ? DropAction::NewProject : DropAction::None;
    return IsExeOrDllPath(paths[0]) && IsExeOrDllPath(paths[1]) ? DropAction::NewComparison : DropAction::None;
}
