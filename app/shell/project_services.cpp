#include "shell/project_services.h"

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
