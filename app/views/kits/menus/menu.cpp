#include "views/kits/menus/menu.h"

#include "callgraph/graph_model.h"
#include "framework/command_actions.h"
#include "framework/term_strings.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

void Collect(QMenu* menu, std::vector<MenuEntry>& out) {
    for (QAction* a : menu->actions()) {
        MenuEntry e;
        if (a->isSeparator()) {
            e.separator = true;
        } else if (a->menu()) {
            e.popup = true;
            e.text = a->menu()->title();
            Collect(a->menu(), e.children);
        } else {
            e.id = a->data().isValid() ? a->data().toUInt() : 0;
            e.text = a->text();
        }
        out.push_back(std::move(e));
    }
}

MenuEntry* Find(std::vector<MenuEntry>& entries, unsigned id) {
    for (MenuEntry& e : entries) {
        if (!e.popup && !e.separator && e.id == id) return &e;
        if (MenuEntry* f = Find(e.children, id)) return f;
    }
    return nullptr;
}

bool Remove(std::vector<MenuEntry>& entries, unsigned id) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->popup && !it->separator && it->id == id) {
            entries.erase(it);
            return true;
        }
        if (Remove(it->children, id)) return true;
    }
    return false;
}

void Enable(std::vector<MenuEntry>& entries, unsigned id, bool on) {
    if (MenuEntry* e = Find(entries, id)) e->enabled = on;
}

MenuEntry* Popup(std::vector<MenuEntry>& entries, const QString& text) {
    for (MenuEntry& e : entries)
        if (e.popup && e.text == text) return &e;
    return nullptr;
}

}  // namespace

std::vector<MenuEntry> LoadMenuEntries(unsigned menuId) {
    std::vector<MenuEntry> m;
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(menuId));
    if (!root || root->actions().isEmpty() || !root->actions().front()->menu()) return m;
    Collect(root->actions().front()->menu(), m);
    return m;
}

MenuEntry* FindMenuEntry(std::vector<MenuEntry>& entries, unsigned id) { return Find(entries, id); }

bool RemoveMenuEntry(std::vector<MenuEntry>& entries, unsigned id) { return Remove(entries, id); }

std::vector<MenuEntry> PrepareCallGraphMenu(const CallGraphMenuInput& in) {
    std::vector<MenuEntry> m = LoadMenuEntries(402);
    if (m.empty()) return m;
    for (unsigned id : {32869u, 32870u, 32877u, 32876u, 32881u}) Remove(m, id);
    if (!m.empty()) m.erase(m.begin());  // the emptied test-data popup
    Remove(m, 32964);
    if (in.excludeListHasNodes)
        if (MenuEntry* e = Find(m, 33029)) e->text = LoadTermString(120);
    const CGraphNode* node = in.node;
    const bool framed = in.framed > 0;
    bool pos1 = in.position1, pos2 = in.position2;
    if (node) {
        if (in.editor) {
            auto at = m.begin() + std::min<std::size_t>(5, m.size());
            at = m.insert(at, MenuEntry{32987, LoadTermString(96)});
            m.insert(at, MenuEntry{32986, LoadTermString(95)});
        }
        if (node->flags & CGraphNode::kFolded) {
            if (MenuEntry* e = Find(m, 32962)) e->text = LoadTermString(219);
            Remove(m, 32963);
        } else if (MenuEntry* e = Find(m, 32962)) {
            e->text = LoadTermString(217);
        }
        if (node->callees.empty() || framed) Enable(m, 32962, false), Enable(m, 32963, false);
        if (node->flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget))
            Enable(m, 33037, false), Enable(m, 33038, false);
        if (framed) {
            for (unsigned id : {32847u, 33033u, 33037u, 33038u, 33130u, 32986u}) Enable(m, id, false);
            Enable(m, 33133, true);
            Enable(m, 32920, false);
            Enable(m, 32987, false);
        }
        if (node->flags & CGraphNode::kFoldedAway) node = nullptr, pos1 = pos2 = false;
    }
    if (!node) {
        for (unsigned id : {32936u, 33027u, 32946u}) Remove(m, id);
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it->popup && it->text == QStringLiteral("影響個所を抽出")) {
                m.erase(it);
                break;
            }
        for (unsigned id : {32962u, 32963u, 33130u, 33133u, 33037u, 33038u}) Remove(m, id);
        if (!framed) Remove(m, 32961);
    }
    if (!pos1) Remove(m, 32847), Remove(m, 32986);
    if (!pos2) Remove(m, 32920), Remove(m, 32987);
    if (MenuEntry* reset = Popup(m, QStringLiteral("初期状態に戻す"))) {
        if (!in.anyHidden) Enable(reset->children, 33011, false), Enable(m, 33008, false);
        if (!in.anyFolded) Enable(reset->children, 33010, false);
        if (!in.layoutChanged) Enable(reset->children, 33012, false);
        if (!in.anyHidden && !in.anyFolded && !in.layoutChanged) reset->enabled = false;
    }
    const bool function = node && !node->IsVariableKind();
    if (!function) {
        Enable(m, 33033, false);
        Enable(m, 33037, false);
        if (!node && !framed) Enable(m, 33029, false);
    }
    if (node && !(node->kind == 0 || node->kind == 2 || node->kind == 4 || node->kind == 6)) {
        const int k = in.symbolKind;
        if (k == 16 || k == 17 || k == 18 || k == 25 || k == 26 || k == 27)
            for (unsigned id : {33033u, 33037u, 33038u, 33133u}) Enable(m, id, false);
        if (k == 70) Enable(m, 33038, false);
    } else {
        Enable(m, 33038, false);
    }
    return m;
}

const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& entries, unsigned id) {
    return Find(const_cast<std::vector<MenuEntry>&>(entries), id);
}

const MenuEntry* FindMenuPopup(const std::vector<MenuEntry>& entries, const QString& text) {
    for (const MenuEntry& e : entries)
        if (e.popup && e.text == text) return &e;
    return nullptr;
}

std::vector<unsigned> MenuIds(const std::vector<MenuEntry>& entries) {
    std::vector<unsigned> out;
    std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& es) {
        for (const MenuEntry& e : es) {
            if (e.id) out.push_back(e.id);
            walk(e.children);
        }
    };
    walk(entries);
    return out;
}

QMenu* BuildQMenu(const std::vector<MenuEntry>& entries, QMenu* into) {
    for (const MenuEntry& e : entries) {
        if (e.separator) {
            into->addSeparator();
        } else if (e.popup) {
            QMenu* sub = into->addMenu(e.text);
            sub->setEnabled(e.enabled);
            BuildQMenu(e.children, sub);
        } else {
            QAction* a = into->addAction(e.text);
            a->setData(e.id);
            a->setEnabled(e.enabled);
        }
    }
    return into;
}
