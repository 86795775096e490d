// The about dialog: release-notes summary and the versions of the program
// files and of the program's own libraries, with a Copy button.
#pragma once

#include "core/zep_view.h"

#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

// The product and support pages of the links and the notice line.
extern const char* const kProductPage;
extern const char* const kSupportPage;
extern const char* const kAboutNotice;

// The release notes' summary between the marker lines.
QString BuildInstallKitSection(const QString& readmePath);
// One line per program file and per library of the program folder.
QString BuildFileInfoSection(const QString& programFolder, const QStringList& loadedModules);
// The paths of the shared objects loaded in this process, in load order.
QStringList LoadedModulePaths();
// The version of one of our own files (those of the program folder); empty otherwise.
QString GetDllVer(const QString& path);

class CAboutDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    QPlainTextEdit* InfoBox() const { return m_edit; }
    void OnCopy();

private:
    QPlainTextEdit* m_edit = nullptr;
    QLabel* m_productLink = nullptr;
    QLabel* m_supportLink = nullptr;
};
