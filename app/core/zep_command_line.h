// The switches of an unattended start: create or open a project and write
// reports without user interaction.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class CZEPCommandLineInfo {
public:
    enum Pending { kNone = 0, kP = 1, kR = 2, kG = 3, kH = 4, kL = 5, kS = 6, kD = 7, kPerformance = 8, kTimestamp = 9, kE = 10, kRowReport = 11 };

    // One parameter; flag is true when it began with "-" (the text comes
    // without it); last is true for the final parameter.
    void ParseParam(const QString& param, bool flag, bool last);

    // Feeds every argument after the program name; only "-" starts a switch,
    // so that absolute paths stay values.
    void ParseArguments(const QStringList& argumentsWithoutProgram);

    int m_bP = 0, m_bS = 0, m_bD = 0, m_bR = 0, m_bG = 0, m_bH = 0, m_bL = 0, m_bSComplete = 0, m_bE = 0,
        m_bTimestamp = 0, m_bPerformance = 0;
    QString m_strProjectName;
    QString m_strProjectPath;
    QString m_strProjectParent;
    QString m_strObjectFile1;
    QString m_strObjectFile2;
    QString m_strReportFolder = QStringLiteral("Report");
    QString m_strCurrentGName;
    std::map<QString, QString> m_mapG;
    QString m_strHtmlFolder = QStringLiteral("HTML");
    int m_nPending = kNone;

    // The reports of registered rows (core/report_table.h) the switches ask
    // for, in the order of the switches; the folder is empty when the switch
    // named none.
    struct RowReport {
        QString commandSwitch;
        QString folder;
    };
    std::vector<RowReport> m_rowReports;
    QString m_strCurrentRowReport;  // the switch a value after it belongs to

    // The switches of a run that writes its reports and closes: -r, -h, -e
    // and the rows' report switches (-g alone keeps the program open).
    bool ClosesWhenDone() const { return m_bR || m_bH || m_bE || !m_rowReports.empty(); }
    // -e with no report, partial graph or performance log beside it: the run
    // leaves nothing but the saved project.
    bool SavesOnly() const { return m_bE && !m_bR && !m_bH && !m_bG && !m_bPerformance && m_rowReports.empty(); }
};
