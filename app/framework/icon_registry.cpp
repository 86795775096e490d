/*
 * Keeps icons in one map by resource id, behind a mutex that each of the three functions takes.
 */
#include "framework/icon_registry.h"

#include <QHash>
#include <QIcon>

#include <mutex>

namespace {
std::mutex g_mutex;
QHash<unsigned, QIcon>& Icons() {
    static QHash<unsigned, QIcon> icons;
    return icons;
}
}  // namespace

void RegisterZepIcon(unsigned id, const QIcon& icon) {
    std::lock_guard<std::mutex> g(g_mutex);
    // A second icon under the same id replaces the first.
    Icons().insert(id, icon);
}

QIcon ZepIcon(unsigned id) {
    std::lock_guard<std::mutex> g(g_mutex);
    return Icons().value(id);
}

bool HasZepIcon(unsigned id) {
    std::lock_guard<std::mutex> g(g_mutex);
    return Icons().contains(id);
}
