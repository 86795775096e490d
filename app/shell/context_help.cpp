/*
 * Turns a context id into a manual page and opens it. LoadHtmlHelp reads the topic map on first
 * need and keeps it, so a later call with another folder still takes its page names from the same
 * map. ContextHelpIdOf finds an id by walking up from a widget.
 */
#include "shell/context_help.h"

#include "core/zep_view.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <map>
#include <optional>

namespace {

// An empty optional means not read yet, unlike a map that was read but holds no topics; only the
// former is read again.
std::optional<std::map<int, QString>>& TopicMap() {
    static std::optional<std::map<int, QString>> map;
    return map;
}

HelpOpener& Opener() {
    static HelpOpener opener;
    return opener;
}

bool ReadTopicMap(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("topics.map")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    std::map<int, QString> map;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        // Without a tab, left(-1) yields the whole line, and the test below rejects it. "100", a
        // tab and "main.html" map 100 to main.html; a repeated id keeps its last page.
        const int id = line.left(tab).trimmed().toInt(&ok);
        if (tab < 0 || !ok) continue;
        map[id] = line.mid(tab + 1).trimmed();
    }
    TopicMap() = std::move(map);
    return true;
}

}  // namespace

bool LoadHtmlHelp(const QString& manualFolder, int command, int topic) {
    if (command != ZEP_HH_HELP_CONTEXT) return false;
    if (!TopicMap() && !ReadTopicMap(manualFolder)) return false;
    auto it = TopicMap()->find(topic);
    if (it == TopicMap()->end()) return false;
    const QString page = QDir(manualFolder).filePath(it->second);
    if (!QFile::exists(page)) return false;
    const QString url = QUrl::fromLocalFile(QDir::cleanPath(page)).toString();
    return Opener() ? Opener()(url) : QDesktopServices::openUrl(QUrl(url));
}

int ContextHelpIdOf(const QWidget* window) {
    // At each level a dialog's id goes before the property, and a dialog id of 0 counts as none.
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<const ZEPDialogBase*>(w); dialog && dialog->HelpContextId())
            return dialog->HelpContextId();
        const QVariant id = w->property("helpContextId");
        if (id.isValid()) return id.toInt();
    }
    return ZEP_HELP_TOPIC_FRAME;
}

void SetHelpOpenerForTest(HelpOpener opener) { Opener() = std::move(opener); }

void ResetHelpForTest() { TopicMap().reset(); }
