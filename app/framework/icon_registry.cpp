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

QIcon ZepThemeIcon(unsigned id) {
    static const QHash<unsigned, QString> names = {
        {33000, QStringLiteral("document-new")},    {33001, QStringLiteral("document-open")},
        {33002, QStringLiteral("document-save")},   {33003, QStringLiteral("document-save-as")},
        {32821, QStringLiteral("edit-find")},       {32823, QStringLiteral("go-up")},
        {32824, QStringLiteral("go-down")},         {32825, QStringLiteral("help-contents")},
        {57664, QStringLiteral("help-about")},      {32785, QStringLiteral("view-fullscreen")},
    };
    const auto it = names.constFind(id);
    if (it == names.constEnd()) return {};
    static std::once_flag fallback;
    std::call_once(fallback, [] {
        // A desktop theme without these names (or no desktop at all) falls
        // back to Adwaita, which the install lists carry, before hicolor.
        const QString fallback = QIcon::fallbackThemeName();
        if (fallback.isEmpty() || fallback == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    });
    // Newer Adwaita ships only the symbolic forms of its action icons.
    for (const QString& name : {*it, *it + QStringLiteral("-symbolic")})
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return {};
}
