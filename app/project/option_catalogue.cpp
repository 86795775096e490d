#include "project/option_catalogue.h"

#include "framework/term_strings.h"
#include "logging/log.h"

#include <QFile>
#include <QStringList>

#include <limits>

namespace {

const std::map<QString, OptionKind>& KindNames() {
    static const std::map<QString, OptionKind> names = {
        {QStringLiteral("info"), OptionKind::Information}, {QStringLiteral("path"), OptionKind::Path},
        {QStringLiteral("text"), OptionKind::Text},        {QStringLiteral("number"), OptionKind::Number},
        {QStringLiteral("range"), OptionKind::RangeNumber}, {QStringLiteral("switch"), OptionKind::Switch},
        {QStringLiteral("checkbox"), OptionKind::CheckSwitch}, {QStringLiteral("expand"), OptionKind::ExpandSwitch},
        {QStringLiteral("font"), OptionKind::Font},        {QStringLiteral("colour"), OptionKind::Colour},
    };
    return names;
}

OptionCatalogue ReadCatalogue() {
    InitQuarrinResources();
    OptionCatalogue c;
    QFile file(QStringLiteral(":/quarrin/option_catalogue.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        WriteLog("option catalogue missing");
        return c;
    }
    const QString all = QString::fromUtf8(file.readAll());
    for (const QString& line : all.split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList f = line.split(u'\t');
        if (f[0] == QLatin1String("section") && f.size() >= 3) {
            OptionSection s;
            s.caption = f[1].toInt();
            for (const QString& g : f[2].split(u' ', Qt::SkipEmptyParts)) s.groups.push_back(g.toInt());
            c.sections.push_back(std::move(s));
            continue;
        }
        if (f[0] == QLatin1String("group") && f.size() >= 2) {
            c.groups.push_back(OptionGroup{f[1].toInt(), {}});
            continue;
        }
        const auto kind = f.size() >= 5 ? KindNames().find(f[2]) : KindNames().end();
        if (c.groups.empty() || kind == KindNames().end()) {
            WriteLog("option catalogue: bad line [%s]", line.toUtf8().constData());
            continue;
        }
        OptionEntry e;
        e.key = {c.groups.back().id, f[0].toInt(), f[1].toInt()};
        e.kind = kind->second;
        if (f[3] != QLatin1String("-")) e.defaultValue = f[3];
        if (f[4] != QLatin1String("-")) e.description = f[4].toInt();
        for (int i = 5; i < f.size(); ++i) {
            if (f[i] == QLatin1String("plain")) e.plainCaption = true;
            else if (f[i] == QLatin1String("check")) e.drawnAsCheck = true;
            else if (f[i] == QLatin1String("branch")) e.captionPrefix = QStringLiteral("├ ");
            else if (f[i] == QLatin1String("last")) e.captionPrefix = QStringLiteral("└ ");
        }
        c.groups.back().options.push_back(std::move(e));
    }
    return c;
}

}  // namespace

const OptionCatalogue& GetOptionCatalogue() {
    static const OptionCatalogue catalogue = ReadCatalogue();
    return catalogue;
}

const OptionEntry* OptionCatalogue::Find(const OptionId& key) const {
    const OptionGroup* g = FindGroup(key.group);
    if (!g) return nullptr;
    for (const OptionEntry& e : g->options)
        if (e.key == key) return &e;
    return nullptr;
}

const OptionGroup* OptionCatalogue::FindGroup(int id) const {
    for (const OptionGroup& g : groups)
        if (g.id == id) return &g;
    return nullptr;
}

QString LoadOptionText(unsigned id) {
    // Built once; a static local is safe against a concurrent first use.
    static const std::vector<std::pair<QString, QString>> renames = {
        {QStringLiteral("ファイル関連グラフ"), QStringLiteral("クラス関連グラフ")},
        {QStringLiteral("ファイル間の関連線"), QStringLiteral("クラス間の関連線")},
        {QStringLiteral("ファイル内のメソッド"), QStringLiteral("クラス内のメソッド")},
        {QStringLiteral("ソースリストとクラスリストにソース単位や"), QStringLiteral("クラスリストに")},
        {QStringLiteral("ソース単位やクラス単位の"), QStringLiteral("クラス単位の")},
        {QStringLiteral("\u3000関数の 呼び出し/リード"), QStringLiteral("\u3000メソッドの 呼び出し/リード")},
        {QStringLiteral("グラフ - ソースノード"), QStringLiteral("グラフ - クラスノード")},
        {QStringLiteral("着目ノード（ソース）"), QStringLiteral("着目ノード（クラス）")},
        {QStringLiteral("\n※ [ソースリスト] と [クラスリスト] が対象です。"), QString()},
    };
    QString text = LoadResString(id);
    ApplyTermSwap(text);
    for (const auto& [from, to] : renames) text.replace(from, to);
    return text;
}

QString GridCaption(const OptionEntry& entry) {
    const unsigned id = unsigned(entry.key.sub ? entry.key.sub : entry.key.item);
    return entry.captionPrefix + (entry.plainCaption ? LoadResString(id) : LoadOptionText(id));
}

OptionTable::OptionTable() {
    for (const OptionGroup& g : GetOptionCatalogue().groups)
        for (const OptionEntry& e : g.options) {
            m_index.emplace(e.key, m_entries.size());
            m_entries.emplace_back(e.key, e.defaultValue);
        }
}

QString OptionTable::Get(const OptionId& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? QString() : m_entries[it->second].second;
}

bool OptionTable::Set(const OptionId& key, const QString& value) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return false;
    m_entries[it->second].second = value;
    return true;
}

int LeadingInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > (long long)std::numeric_limits<int>::max() + 1) v = (long long)std::numeric_limits<int>::max() + 1;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(v);
}
