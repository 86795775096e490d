/*
 * Turns the arguments into the flags, names and folders of CZEPCommandLineInfo. A switch sets its
 * flag and leaves its code in m_nPending; a following value is stored according to that code.
 * Parameters must therefore arrive in order, and the last one must be marked, because the closing
 * step depends on it.
 */
#include "core/zep_command_line.h"

#include "core/report_table.h"

#include <algorithm>

namespace {

// Ties a switch to its flag through a member pointer, so one loop serves them all. The text must
// be lower case, as it is compared with the lowered parameter.
struct SwitchRow {
    const char* text;
    int CZEPCommandLineInfo::*flag;
    int pending;
};

const SwitchRow kSwitches[] = {
    {"p", &CZEPCommandLineInfo::m_bP, CZEPCommandLineInfo::kP},
    {"r", &CZEPCommandLineInfo::m_bR, CZEPCommandLineInfo::kR},
    {"g", &CZEPCommandLineInfo::m_bG, CZEPCommandLineInfo::kG},
    {"h", &CZEPCommandLineInfo::m_bH, CZEPCommandLineInfo::kH},
    {"l", &CZEPCommandLineInfo::m_bL, CZEPCommandLineInfo::kL},
    {"s", &CZEPCommandLineInfo::m_bS, CZEPCommandLineInfo::kS},
    {"d", &CZEPCommandLineInfo::m_bD, CZEPCommandLineInfo::kD},
    {"performance", &CZEPCommandLineInfo::m_bPerformance, CZEPCommandLineInfo::kPerformance},
    {"timestamp", &CZEPCommandLineInfo::m_bTimestamp, CZEPCommandLineInfo::kTimestamp},
    {"e", &CZEPCommandLineInfo::m_bE, CZEPCommandLineInfo::kE},
};

}  // namespace

void CZEPCommandLineInfo::ParseParam(const QString& param, bool flag, bool last) {
    if (flag) {
        const QString lower = param.toLower();
        bool known = false;
        for (const SwitchRow& row : kSwitches) {
            if (lower != QLatin1String(row.text)) continue;
            this->*row.flag = 1;
            m_nPending = row.pending;
            // Makes the next value a new name rather than the value of the previous one.
            if (row.pending == kG) m_strCurrentGName.clear();
            known = true;
            break;
        }
        if (!known && FindSwitchReportRow(lower)) {
            // A repeated switch keeps its first place and its folder until another value replaces
            // it.
            auto same = [&](const RowReport& r) { return r.commandSwitch == lower; };
            if (std::find_if(m_rowReports.begin(), m_rowReports.end(), same) == m_rowReports.end())
                m_rowReports.push_back({lower, QString()});
            m_nPending = kRowReport;
            m_strCurrentRowReport = lower;
        }
    } else {
        switch (m_nPending) {
            // "/w/demo" gives parent "/w" and name "demo". A slash is looked for only if there is
            // no backslash.
            case kP: {
                m_strProjectPath = param;
                qsizetype cut = param.lastIndexOf(u'\\');
                if (cut < 0) cut = param.lastIndexOf(u'/');
                if (cut < 0) {
                    m_strProjectParent = param;
                    m_strProjectName = param;
                } else {
                    m_strProjectParent = param.left(cut);
                    m_strProjectName = param.mid(cut + 1);
                }
                break;
            }
            case kR: m_strReportFolder = param; break;
            case kH: m_strHtmlFolder = param; break;
            case kS: m_strObjectFile1 = param; break;
            case kD: m_strObjectFile2 = param; break;
            case kRowReport:
                for (RowReport& r : m_rowReports)
                    if (r.commandSwitch == m_strCurrentRowReport) r.folder = param;
                break;
            case kG:
                // The first value is the key, the next its content: "-g a b" stores "b" under "a",
                // and a further value overwrites "b".
                if (m_strCurrentGName.isEmpty()) {
                    m_strCurrentGName = param;
                    m_mapG[param] = QString();
                } else {
                    m_mapG[m_strCurrentGName] = param;
                }
                break;
            // Values before any switch, or after one that takes none such as -e, are dropped.
            default: break;
        }
    }
    // m_bL ends up equal to m_bR, whatever -l had set. An empty argument list never gets here.
    if (last) {
        if (m_bS) m_bSComplete = 1;
        m_bL = m_bR;
    }
}

void CZEPCommandLineInfo::ParseArguments(const QStringList& args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool flag = a.startsWith(u'-');
        ParseParam(flag ? a.mid(1) : a, flag, i + 1 == args.size());
    }
}
