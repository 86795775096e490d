#include "project/function_diff_manager.h"

#include "project/project_manager.h"
#include "zp_dwarf_macro.h"
#include "zp_program.h"

#include "platform/paths.h"

struct FunctionDiffManager::Impl {};

FunctionDiffManager& FunctionDiffManager::Instance() {
    static FunctionDiffManager manager;
    return manager;
}

FunctionDiffManager::FunctionDiffManager() : m_impl(std::make_unique<Impl>()) { InstallFunctionMatching(*this); }
FunctionDiffManager::~FunctionDiffManager() = default;

bool FunctionDiffManager::ReadDiffOptions() {
    bool* const switches[5] = {&m_wordUnit, &m_compareHeader, &m_compareInnerComments, &m_compareMacros,
                               &m_compareSources};
    static const int kSubs[5] = {805, 806, 807, 808, 0};
    bool changed = false;
    for (int i = 0; i < 5; ++i) {
        const bool on =
            ProjectManager::Instance().GetOption(176, 804, kSubs[i]).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        changed |= on != *switches[i];
        *switches[i] = on;
    }
    return changed;
}

int FunctionDiffManager::GetDiffFlag(std::uint64_t id1, std::uint64_t id2) const {
    std::lock_guard<std::mutex> lock(m_tableLock);
    const FunctionDifferenceEntry* e = m_table.FindByBuild1(id1);
    if (!e || e->id2 != id2) return -1;
    return e->flag != 0 ? 1 : 0;
}

FunctionDifferenceTable FunctionDiffManager::Table() const {
    std::lock_guard<std::mutex> lock(m_tableLock);
    return m_table;
}

void FunctionDiffManager::ReplaceTable(FunctionDifferenceTable table) {
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_table = std::move(table);
}

void FunctionDiffManager::SetDiffFlag(std::uint64_t id1, std::uint64_t id2, int flag) {
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_table.Insert({id1, id2, static_cast<std::uint8_t>(flag != 0)});
}

std::string FunctionDiffManager::SourceScanProgram() const {
    if (!m_program.empty()) return m_program;
    return platform::JoinPath(platform::ProgramFolder().string(), "sourcescan");
}

bool FunctionDiffManager::AnalyzeAll(QWidget*, const QString&, const QString&, bool, bool) { return false; }
bool FunctionDiffManager::ReanalyzeAll(QWidget*, bool) { return false; }
bool FunctionDiffManager::SourceScans(QWidget*, std::uint64_t, std::uint64_t, FunctionRecordMap*, FunctionRecordMap*,
                                      std::list<CommentBlock>*, std::list<CommentBlock>*, MacroFunctionMap*,
                                      MacroFunctionMap*) {
    return false;
}

ZpMacro FunctionDiffManager::GetMacroDefinitionAt(int, std::uint64_t, std::int32_t, const std::string&) {
    return {};
}

void FunctionDiffManager::Reset() {
    m_compareSources = m_wordUnit = m_compareHeader = m_compareInnerComments = m_compareMacros = false;
    m_roots.clear();
    m_sourceList.clear();
    ReplaceTable({});
}
