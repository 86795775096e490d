#include "project/project_manager.h"

#include "controls/font_dialog.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "project/damaged_files.h"
#include "project/option_file.h"
#include "project/options_dialog.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <locale.h>
#include <new>
#include <stdexcept>

namespace {

constexpr const char* kDeleteNodeListFile = "DeleteNodeList.dnl";
constexpr std::size_t kDnlRecord = 21;

std::filesystem::path DnlPath(const QString& folder) {
    return std::filesystem::path(folder.toStdString()) / kDeleteNodeListFile;
}

template <typename T>
void PutLE(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(char((std::uint64_t(value) >> (8 * i)) & 0xFF));
}

template <typename T>
T GetLE(const char* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(std::uint8_t(p[i])) << (8 * i);
    return T(v);
}

// The "C" locale: the version text is read the same whatever the user's.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

void RetitleExcludeItem(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->data().toUInt() == ZEP_ID_EXCLUDE_FROM_GRAPH) action->setText(text);
        if (QMenu* sub = action->menu()) RetitleExcludeItem(sub, text);
    }
}

}  // namespace

ProjectManager& ProjectManager::Instance() {
    static ProjectManager manager;
    return manager;
}

// The dialog is a window of the main frame, or of nobody in tests; at exit
// the frame or the process takes it, never a static destructor.
ProjectManager::~ProjectManager() = default;

OptionTable& ProjectManager::TableLocked() const {
    if (!m_table) m_table = std::make_unique<OptionTable>();
    return *m_table;
}

QString ProjectManager::GetOption(int group, int item, int sub) const {
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const OptionId key{group, item, sub};
        const OptionTable& table = TableLocked();
        if (table.Has(key)) return table.Get(key);
        auto it = m_testValues.find(key);
        return it == m_testValues.end() ? QString() : it->second;
    } catch (...) {
        return {};
    }
}

void ProjectManager::SetOption(int group, int item, int sub, const QString& value) {
    const OptionId key{group, item, sub};
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!TableLocked().Set(key, value)) return;
    }
    RefreshGrid(&key, value);
}

void ProjectManager::SetOptionForTest(int group, int item, int sub, const QString& value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!TableLocked().Set({group, item, sub}, value)) m_testValues[{group, item, sub}] = value;
}

void ProjectManager::RefreshGrid(const OptionId* key, const QString& value) {
    QPointer<QObject> target;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        target = m_dialog;
    }
    if (!target) return;
    const bool whole = key == nullptr;
    const OptionId k = whole ? OptionId{} : *key;
    auto work = [target, whole, k, value] {
        auto* dialog = static_cast<CProjectTestDlg*>(target.data());
        if (!dialog) return;
        if (whole)
            dialog->ApplyTableToGrid();
        else
            dialog->SetGridItemValue(k, value);
    };
    if (QThread::currentThread() == target->thread())
        work();
    else
        QMetaObject::invokeMethod(target, work, Qt::QueuedConnection);
}

void ProjectManager::Load(QWidget* owner, const QString& path) {
    if (owner && !m_owner) m_owner = owner;
    // Every row is read before any is applied: a broken file changes nothing.
    const OptionRows rows = ReadOptionFile(path);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        OptionTable table = TableLocked();
        ApplyOptionRows(table, rows);
        *m_table = std::move(table);
    }
    RefreshGrid(nullptr, {});
}

void ProjectManager::Save(const QString& path, bool defaults) {
    WriteOptionFile(path, BuildOptionRows(Table(), defaults));
}

void ProjectManager::Clear() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_table = std::make_unique<OptionTable>();
        m_testValues.clear();
        m_acceptedVersion.clear();
        TheDeleteNodeList().Clear();
    }
    RefreshGrid(nullptr, {});
}

OptionTable ProjectManager::Table() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return TableLocked();
}

void ProjectManager::ReplaceTable(const OptionTable& table) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    TableLocked() = table;
}

int ProjectManager::GetProjectVersion() const {
    const QString text = GetOption(opt::kProjectFileVersion);
    if (text.isEmpty()) return 0;
    const std::string s = text.toStdString();
    char* end = nullptr;
    errno = 0;
    const float value = strtof_l(s.c_str(), &end, CLocale());
    if (end == s.c_str()) throw std::invalid_argument("invalid stof argument");
    if (errno == ERANGE) throw std::out_of_range("stof argument out of range");
    const float scaled = value * 100.0f;
    return int(scaled);
}

int ProjectManager::GetFontOption(const QString& text, FontDescription& font) const {
    return GetFontOption(text.isEmpty() ? GetOption(opt::kProgramViewFont) : text, font, MainWindowDpi());
}

int ProjectManager::GetFontOption(const QString& text, FontDescription& font, int dpi) {
    const qsizetype semicolon = text.indexOf(u';');
    if (semicolon <= 0) return -1;
    font.faceName = text.left(semicolon);
    // One separating character after ";" is always skipped.
    QString size = text.mid(semicolon + 2);
    if (const qsizetype pt = size.indexOf(QLatin1String("pt")); pt >= 0) size.truncate(pt);
    font.height = -CSimpleFontDialog::MulDiv(LeadingInt(size), dpi, 72);
    return 0;
}

QFont MakeViewFont(const FontDescription& font) {
    QFont f = font.faceName == QLatin1String("Terminal") ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                         : QFont(font.faceName);
    if (font.height != 0) f.setPixelSize(std::abs(font.height));
    return f;
}

int ProjectManager::MainWindowDpi() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 96;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) return w->logicalDpiY();
    if (QScreen* screen = QGuiApplication::primaryScreen()) return qRound(screen->logicalDotsPerInchY());
    return 96;
}

CProjectTestDlg* ProjectManager::EnsureDialog() {
    if (m_dialog) return static_cast<CProjectTestDlg*>(m_dialog.data());
    try {
        auto* dialog = new CProjectTestDlg(m_owner);
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_dialog = dialog;
        return dialog;
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "ProjectManager::ShowOptionDialog", __LINE__);
        return nullptr;
    }
}

CProjectTestDlg* ProjectManager::OptionDialog() const { return static_cast<CProjectTestDlg*>(m_dialog.data()); }

int ProjectManager::RefreshTargetTexts() {
    if (CProjectTestDlg* dialog = OptionDialog()) return dialog->RefreshBuildInfo();
    WriteBuildInfo();
    return int(GetOptionCatalogue().groups.size());
}

void ProjectManager::WriteBuildInfo() {
    const int mode = ProjectMode.load();
    if (mode != ZEP_MODE_ANALYZE && mode != ZEP_MODE_COMPARE) return;
    SetOption(opt::kCompilerInfo1, QString::fromStdString(ZPManager::Instance().Analysed().MakeTargetText()));
    if (mode == ZEP_MODE_COMPARE)
        SetOption(opt::kCompilerInfo2, QString::fromStdString(ZPManager::Instance().Comparison().MakeTargetText()));
}

void ProjectManager::ShowOptionDialog() {
    if (CProjectTestDlg* dialog = EnsureDialog()) dialog->ShowDialog();
}

QString ProjectManager::AcceptedVersionText() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_acceptedVersion;
}

void ProjectManager::SetAcceptedVersionText(const QString& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_acceptedVersion = text;
}

void ProjectManager::LoadDeleteNodeList(const QString& folder) {
    DeleteNodeList& list = TheDeleteNodeList();
    list.Clear();
    std::string bytes;
    try {
        bytes = platform::ReadFileWhole(DnlPath(folder));
    } catch (const std::filesystem::filesystem_error&) {
        return;  // missing or unreadable: not applied
    }
    list.applied = true;
    std::map<std::int32_t, std::uint64_t> positions;
    QString damage;
    if (bytes.size() % kDnlRecord)
        damage = QStringLiteral("%1 bytes are no whole number of %2-byte records").arg(bytes.size()).arg(kDnlRecord);
    // A record cut short at the end is dropped whole.
    for (std::size_t at = 0; at + kDnlRecord <= bytes.size(); at += kDnlRecord) {
        const char* p = bytes.data() + at;
        const auto key = GetLE<std::uint64_t>(p);
        DeleteNodeEntry& entry = list.FindOrAdd(key);
        entry.nodeId = GetLE<std::uint64_t>(p + 8);
        entry.flag = std::uint8_t(p[16]);
        const auto position = GetLE<std::int32_t>(p + 17);
        if (position >= 0) positions[position] = key;
    }
    if (!damage.isEmpty()) ReportDamagedProjectFile(QString::fromStdString(DnlPath(folder).string()), damage);
    for (const auto& [position, key] : positions) list.displayOrder.push_back(key);
}

void ProjectManager::SaveDeleteNodeList(const QString& folder) const {
    KeepDamagedProjectFile(QString::fromStdString(DnlPath(folder).string()));
    const DeleteNodeList& list = TheDeleteNodeList();
    const std::filesystem::path path = DnlPath(folder);
    if (!list.applied) {
        // A missing file is what says "not applied"; one that stays would
        // say the opposite, so a failed removal is an error.
        std::filesystem::remove(path);
        return;
    }
    std::string bytes;
    bytes.reserve(list.insertionOrder.size() * kDnlRecord);
    for (std::uint64_t key : list.insertionOrder) {
        const DeleteNodeEntry& entry = list.entries.at(key);
        const auto at = std::find(list.displayOrder.begin(), list.displayOrder.end(), key);
        const std::int32_t position = at == list.displayOrder.end() ? -1 : std::int32_t(at - list.displayOrder.begin());
        PutLE(bytes, key);
        PutLE(bytes, entry.nodeId);
        PutLE(bytes, entry.flag);
        PutLE(bytes, position);
    }
    platform::WriteFileAtomicIfChanged(path, bytes);
}

void ProjectManager::AddDeleteNodeList(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
    if (m_deleteListDialog.add) m_deleteListDialog.add(pairs);
}

void ProjectManager::ShowDeleteNodeList() {
    if (m_deleteListDialog.show) m_deleteListDialog.show();
}

bool ProjectManager::IsDeleteNodeListVisible() const {
    return m_deleteListDialog.visible && m_deleteListDialog.visible();
}

int ProjectManager::UpdateExcludeMenuItem(QMenu* menu) const {
    const int count = int(TheDeleteNodeList().displayOrder.size());
    if (count >= 1 && menu) RetitleExcludeItem(menu, LoadTermString(120));
    return count;
}

ProjectManager::State ProjectManager::Snapshot() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return State{TableLocked(), TheDeleteNodeList(), m_acceptedVersion};
}

void ProjectManager::Restore(const State& state) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        TableLocked() = state.table;
        TheDeleteNodeList() = state.deleteNodes;
        m_acceptedVersion = state.acceptedVersion;
    }
    RefreshGrid(nullptr, {});
}

QString DefaultOptionsWritePath() {
    return QString::fromStdString((platform::ConfigFolder() / "OptionsDefault.xml").string());
}

bool LoadDefaultOptions(QWidget* owner, const QString& programFolder) {
    QString path = DefaultOptionsWritePath();
    if (!QFileInfo::exists(path)) path = programFolder + QStringLiteral("/OptionsDefault.xml");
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
