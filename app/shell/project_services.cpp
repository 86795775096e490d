#include "shell/project_services.h"

#include "logging/log.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

ProjectManager& ProjectManager::Instance() {
    static ProjectManager manager;
    return manager;
}

QString ProjectManager::GetOption(unsigned group, unsigned item, unsigned sub) const {
    auto it = m_values.find({group, item, sub});
    return it == m_values.end() ? QString() : it->second;
}

void ProjectManager::SetOption(unsigned group, unsigned item, unsigned sub, const QString& value) {
    m_values[{group, item, sub}] = value;
}

void ProjectManager::Load(QWidget*, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open options file " + path.toStdString());
    // Read into a copy so a broken file changes nothing.
    auto values = m_values;
    QXmlStreamReader xml(&file);
    bool rootSeen = false;
    while (xml.readNextStartElement()) {
        if (!rootSeen) {
            if (xml.name() != QLatin1String("optionData")) break;
            rootSeen = true;
            continue;
        }
        if (xml.name() != QLatin1String("option")) {
            xml.skipCurrentElement();
            continue;
        }
        const auto attrs = xml.attributes();
        bool okGroup = false, okItem = false, okSub = true;
        const unsigned group = attrs.value(QLatin1String("group")).toUInt(&okGroup);
        const unsigned item = attrs.value(QLatin1String("item")).toUInt(&okItem);
        unsigned sub = 0;
        if (attrs.hasAttribute(QLatin1String("sub"))) sub = attrs.value(QLatin1String("sub")).toUInt(&okSub);
        const QString value = xml.readElementText();
        if (!okGroup || !okItem || !okSub) {
            xml.raiseError(QStringLiteral("bad option key"));
            break;
        }
        values[{group, item, sub}] = value;
    }
    if (!rootSeen || xml.hasError())
        throw std::runtime_error("cannot read options file " + path.toStdString() + ": " +
                                 (rootSeen ? xml.errorString().toStdString() : std::string("no optionData")));
    m_values = std::move(values);
}

bool ProjectManager::Save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("optionData"));
    for (const auto& [key, value] : m_values) {
        xml.writeStartElement(QStringLiteral("option"));
        xml.writeAttribute(QStringLiteral("group"), QString::number(std::get<0>(key)));
        xml.writeAttribute(QStringLiteral("item"), QString::number(std::get<1>(key)));
        if (std::get<2>(key)) xml.writeAttribute(QStringLiteral("sub"), QString::number(std::get<2>(key)));
        xml.writeCharacters(value);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return file.commit();
}

bool LoadDefaultOptions(QWidget* owner, const QString& programFolder) {
    const QString path = programFolder + QStringLiteral("/OptionsDefault.xml");
    if (!QFileInfo::exists(path)) return false;
    try {
        ProjectManager::Instance().Load(owner, path);
        return true;
    } catch (const std::exception& e) {
        WriteLog("[APP] default options not loaded: %s", e.what());
    } catch (...) {
    }
    return false;
}

CSelectionListDlg::CSelectionListDlg(QWidget* parent) : ZEPDialogBase(736, parent) {
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_index = m_list->row(item);
        m_text = item->text();
        accept();
    });
    resize(420, 260);
}

void CSelectionListDlg::AddItem(const QString& text) { m_list->addItem(text); }

int CSelectionListDlg::DoModal() { return exec(); }

FunctionDiffManager& FunctionDiffManager::Instance() {
    static FunctionDiffManager manager;
    return manager;
}

bool FunctionDiffManager::ReadDiffOptions() {
    static const unsigned kSubs[5] = {0, 805, 806, 807, 808};
    bool changed = false;
    for (int i = 0; i < 5; ++i) {
        const bool on = ProjectManager::Instance().GetOption(176, 804, kSubs[i]) == QLatin1String("True");
        changed |= on != m_switches[i];
        m_switches[i] = on;
    }
    return changed;
}

int FunctionDiffManager::GetDiffFlag(std::uint64_t id1, std::uint64_t id2) const {
    auto it = m_table.find({id1, id2});
    return it == m_table.end() ? -1 : it->second;
}

void FunctionDiffManager::Reset() {
    for (bool& s : m_switches) s = false;
    m_roots.clear();
    m_table.clear();
}
