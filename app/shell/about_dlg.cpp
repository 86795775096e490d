/*
 * Builds a support report as text and shows it in a read-only box with a copy button and two
 * links. The report joins the summary found in the readme with one line per program file and per
 * listed library of the program folder. The section builders return CRLF text and touch no widget.
 * The constructor creates the widgets and OnInitDialog fills them, so the links and the report
 * stay blank until it has run.
 */
#include "shell/about_dlg.h"

#include "framework/icon_registry.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_app.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>

#include <link.h>

const char* const kProductPage = "https://quarrin.example.org/";
const char* const kSupportPage = "https://quarrin.example.org/support/";
const char* const kAboutNotice = "Quarrin の解析結果は参考情報です。判断の前にソースをご確認ください。";

namespace {

const QString kMarker = QStringLiteral("=========+=========+");

// Pads to 40 characters so that the values line up: "diff" gets 36 spaces, and a name of 40 or
// more is returned uncut.
QString Padded(const QString& name) { return name.size() >= 40 ? name : name + QString(40 - name.size(), u' '); }

// Callback of dl_iterate_phdr: returning 0 asks for the next object, so the walk goes on even once
// the list is full at 1000. The main executable is reported with an empty name, which the test
// leaves out.
int CollectModule(struct dl_phdr_info* info, size_t, void* data) {
    auto* list = static_cast<QStringList*>(data);
    if (info->dlpi_name && *info->dlpi_name && list->size() < 1000) *list << QString::fromLocal8Bit(info->dlpi_name);
    return 0;
}

}  // namespace

// Keeps what stands between the first two marker lines, joined into one line with a space after
// each piece. The lines marker, "  New parser", "", "Faster", marker give "New parser Faster " and
// a line end. Without a second marker the text runs to the end of the file; without a first one
// only the heading remains.
QString BuildInstallKitSection(const QString& readmePath) {
    QFile file(readmePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("Readme.txt Not Found\r\n");
    QString text = QStringLiteral("<<<<< Install Kit Information >>>>>\r\n");
    QTextStream in(&file);
    bool inside = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty()) continue;
        if (line.contains(kMarker)) {
            if (inside) break;
            inside = true;
            continue;
        }
        if (!inside) continue;
        qsizetype start = 0;
        while (start < line.size() && line[start].isSpace()) ++start;
        text += line.mid(start) + u' ';
    }
    return text + QStringLiteral("\r\n");
}

// Tests only that the file exists and that its folder path begins with the program folder. The
// number returned is the product's, not one read from the file.
QString GetDllVer(const QString& path) {
    const QString folder = GetModuleFolder();
    const QFileInfo info(path);
    if (!info.exists() || !QFileInfo(info.absolutePath()).absoluteFilePath().startsWith(folder)) return QString();
    return ZepProductVersion();
}

QString BuildFileInfoSection(const QString& programFolder, const QStringList& modules) {
    QString folder = programFolder;
    // The closing slash makes the tests below match the folder itself and not a sibling whose name
    // starts alike: /opt/q/ does not match /opt/q2/x.
    if (!folder.endsWith(u'/')) folder += u'/';
    QString text = QStringLiteral("\r\n<<<<< Quarrin File Information >>>>>\r\n");
    for (const char* name : {"quarrin", "sourcescan", "diff", "vq", "symprobe"}) {
        const QString file = QString::fromLatin1(name);
        QString path = folder + file;
        // diff is the system's, found on the search path.
        if (file == QLatin1String("diff")) path = QStandardPaths::findExecutable(file);
        QString value;
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists()) {
            value = QStringLiteral("Not Found");
        } else {
            // A file without a version shows its modification time in local time instead, as diff
            // does when the search path finds it outside the program folder.
            const QString version = path.startsWith(folder) ? GetDllVer(path) : QString();
            value = version.isEmpty()
                        ? info.lastModified().toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                        : QStringLiteral("Ver.") + version;
        }
        text += Padded(file) + QStringLiteral("\t: ") + value + QStringLiteral("\r\n");
    }
    for (const QString& module : modules) {
        if (!module.contains(folder) || !module.contains(QLatin1String(".so")) || module.contains(QLatin1String("boost")))
            continue;
        const QString version = GetDllVer(module);
        const QString name = module.mid(module.lastIndexOf(u'/') + 1);
        text += Padded(name) + (version.isEmpty() ? QStringLiteral("\t\r\n")
                                                  : QStringLiteral("\t: Ver.") + version + QStringLiteral("\r\n"));
    }
    return text;
}

QStringList LoadedModulePaths() {
    QStringList list;
    // The call returns after the last callback, so the address of a local list can be passed.
    dl_iterate_phdr(CollectModule, &list);
    return list;
}

CAboutDlg::CAboutDlg(QWidget* parent) : ZEPDialogBase(100, parent) {
    setWindowTitle(QStringLiteral("Quarrinについて"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Quarrin"), this), 0, 0, 1, 2);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("1016"));
    grid->addWidget(copy, 0, 2);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1013"));
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The labels are made without text, which OnInitDialog sets. With setOpenExternalLinks a label
    // opens its address itself, so no linkActivated handler is connected.
    auto link = [this](const char* id) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(id));
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(true);
        return label;
    };
    m_productLink = link("1015");
    m_productLink->setAlignment(Qt::AlignCenter);
    m_supportLink = link("1014");
    grid->addWidget(new QLabel(QStringLiteral("製品Webサイト:"), this), 1, 0);
    grid->addWidget(m_productLink, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("サポートWebサイト:"), this), 2, 0);
    grid->addWidget(m_supportLink, 2, 1, 1, 2);
    grid->addWidget(m_edit, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);
    auto* notice = new QLabel(QString::fromUtf8(kAboutNotice), this);
    notice->setObjectName(QStringLiteral("1022"));
    grid->addWidget(notice, 4, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    grid->addWidget(ok, 4, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(copy, &QPushButton::clicked, this, &CAboutDlg::OnCopy);
    resize(640, 520);
}

bool CAboutDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    if (HasZepIcon(128)) setWindowIcon(ZepIcon(128));
    auto target = [](QLabel* label, const char* url) {
        const QString address = QString::fromLatin1(url);
        // A single arg call replaces both %1 places, so the address shown and the link target
        // agree.
        label->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
        label->setToolTip(address);
    };
    target(m_productLink, kProductPage);
    target(m_supportLink, kSupportPage);
    const QString folder = GetModuleFolder();
    QString readme = QDir(folder + QStringLiteral("/..")).absoluteFilePath(QStringLiteral("Readme.txt"));
    QString text = BuildInstallKitSection(readme) + BuildFileInfoSection(folder, LoadedModulePaths());
    // The edit box shows lines, not carriage returns.
    m_edit->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // The property keeps the CRLF form, while the box and the text copied from it have plain line
    // feeds. The replacement above therefore works on a copy.
    setProperty("supportText", text);
    SetHelpContextId(656);
    return true;
}

void CAboutDlg::OnCopy() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(m_edit->toPlainText());
}
