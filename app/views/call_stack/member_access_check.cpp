#include "views/call_stack/member_access_check.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "callgraph/var_access.h"
#include "logging/log.h"
#include "platform/paths.h"
#include "zp_program.h"

#include <QFileInfo>

#include <filesystem>

namespace {

constexpr std::uint8_t kHasMembers = 0x01;  // ZpSymNode::flags: bit 0x100 of the kind word
constexpr std::uint8_t kStatic = 0x08;      // bit 0x800
constexpr std::uint8_t kBitField = 12;

std::uint64_t SizeInBytes(const ZpSymNode& s) {
    if (s.kind == kBitField) return s.size ? ((s.size - 1) >> 3) + 1 : 0;
    return s.size;
}

struct Check {
    const MemberCheckQueries& q;
    MemberContainer& out;
    const MemberCheckSettings& settings;
    const std::vector<CGraphNode*>& candidates;
    std::uint32_t counter = 1;

    const ZpSymNode* Sym(int build, const CGraphNode& n) const {
        const std::uint64_t id = build == 0 ? n.symbolId1 : n.symbolId2;
        return id && q.symbol ? q.symbol(build, id) : nullptr;
    }
    std::uint64_t FunctionSymbol(int build, const CGraphNode& f) const { return build == 0 ? f.symbolId1 : f.symbolId2; }

    void Register(std::uint8_t level, CGraphNode* member, const CGraphNode* parent,
                  const std::vector<MemberAccessor>& accessors) {
        MemberAccessEntry e;
        e.key = (counter++ << 8) | level;
        e.member = member;
        e.parent = parent;
        if (!accessors.empty()) e.accessors = std::make_unique<std::vector<MemberAccessor>>(accessors);
        const std::uint32_t key = e.key;
        out.emplace(key, std::move(e));
    }

    // The accessors of one byte range per build; address 0 means none.
    std::vector<MemberAccessor> Accessors(const CGraphNode& m, const std::uint64_t address[2],
                                          const std::uint64_t size[2], const bool use[2]) const {
        std::vector<MemberAccessor> list;
        for (CGraphNode* f : candidates) {
            MemberAccessor a;
            a.function = f;
            for (int b = 0; b < 2; ++b) {
                if (!use[b] || !(b == 0 ? m.symbolId1 : m.symbolId2) || !FunctionSymbol(b, *f)) continue;
                const std::uint32_t bits = q.access ? q.access(b, FunctionSymbol(b, *f), address[b], size[b]) : 0;
                if (!bits) continue;
                a.presence |= 1u << b;
                (b == 0 ? a.kind1 : a.kind2) = AccessKindOfBits(bits);
            }
            if (a.presence) list.push_back(a);
        }
        return list;
    }

    const VarMemberList* Members(const CGraphNode* node) const {
        VarMemberTables& t = TheVarMemberTables();
        const VarMemberTable& table = settings.withStatic ? t.allMembers : t.instanceMembers;
        auto it = table.find(node);
        return it == table.end() ? nullptr : &it->second;
    }
    const VarMemberList* Elements(const CGraphNode* node) const {
        auto it = TheVarMemberTables().elements.find(node);
        return it == TheVarMemberTables().elements.end() ? nullptr : &it->second;
    }
    static std::uint64_t ElementOffset(const ElementOffsetTable& table, const CGraphNode* array, std::uint64_t id,
                                       bool& known) {
        auto it = table.find(array);
        known = false;
        if (it == table.end()) return 0;
        for (const auto& [offset, i] : it->second)
            if (i == id) return known = true, offset;
        return 0;
    }

    // The registered members, in order, or every member (true).
    bool CheckMembers(CGraphNode* node, std::uint8_t level, const std::uint64_t base[2], int mode,
                      std::vector<CGraphNode*>& registered) {
        const ZpSymNode* n1 = Sym(0, *node);
        const ZpSymNode* n2 = Sym(1, *node);
        const bool union1 = n1 && IsUnionSymbolKind(n1->kind), union2 = n2 && IsUnionSymbolKind(n2->kind);
        if (!(n1 && (n1->flags & kHasMembers)) && !(n2 && (n2->flags & kHasMembers))) return false;
        const VarMemberList* members = Members(node);
        if (!members) return false;
        std::vector<std::pair<CGraphNode*, std::vector<MemberAccessor>>> all, accessed;
        bool beyondZero = false;
        for (const auto& m : *members) {
            std::uint64_t address[2] = {}, size[2] = {};
            bool use[2] = {false, false};
            bool isStatic = false, offsetZero = true;
            for (int b = 0; b < 2; ++b) {
                if ((b == 0 && (union1 || mode == 2)) || (b == 1 && (union2 || mode == 1))) continue;
                const ZpSymNode* s = Sym(b, *m);
                if (!s) continue;
                isStatic = s->flags & kStatic;
                if (s->address) offsetZero = false;
                address[b] = isStatic ? s->address : base[b] + s->address;
                size[b] = SizeInBytes(*s);
                use[b] = true;
            }
            std::vector<MemberAccessor> list = Accessors(*m, address, size, use);
            if (!settings.accessedOnly || !list.empty()) {
                if (settings.accessedOnly && !isStatic && !offsetZero) beyondZero = true;
                accessed.emplace_back(m.get(), list);
            }
            all.emplace_back(m.get(), std::move(list));
        }
        if (!accessed.empty() && (members->size() == 1 || beyondZero)) {
            for (auto& [m, list] : accessed) {
                Register(level, m, node, list);
                registered.push_back(m);
            }
            return false;
        }
        // An access at offset 0 of several members cannot tell the whole
        // variable from its first member: all are shown.
        for (auto& [m, list] : all) Register(level, m, node, list);
        return true;
    }

    bool CheckElements(CGraphNode* node, std::uint8_t level, const std::uint64_t base[2],
                       std::vector<CGraphNode*>& accessed) {
        const VarMemberList* elements = Elements(node);
        if (!elements) return false;
        VarMemberTables& t = TheVarMemberTables();
        std::uint64_t elementSize[2] = {};
        for (int b = 0; b < 2; ++b)
            if (const std::uint64_t id = b == 0 ? node->symbolId1 : node->symbolId2; id && q.elementSize)
                elementSize[b] = q.elementSize(b, id);
        for (const auto& e : *elements) {
            std::uint64_t address[2] = {}, size[2] = {elementSize[0], elementSize[1]};
            bool use[2] = {};
            for (int b = 0; b < 2; ++b) {
                bool known = false;
                const std::uint64_t offset = ElementOffset(b == 0 ? t.offsets1 : t.offsets2, node, e->nameId, known);
                address[b] = base[b] + offset;
                use[b] = true;
            }
            std::vector<MemberAccessor> list = Accessors(*e, address, size, use);
            if (list.empty()) continue;
            // Keyed like members, so that the tree places them alike.
            Register(level, e.get(), node, list);
            accessed.push_back(e.get());
        }
        return !accessed.empty();
    }

    void Walk(CGraphNode* node, std::uint8_t level, const std::uint64_t base[2], int mode) {
        if (Elements(node)) {
            std::vector<CGraphNode*> accessed;
            if (CheckElements(node, level, base, accessed) && settings.memberLimit != 0) {
                VarMemberTables& t = TheVarMemberTables();
                for (CGraphNode* e : accessed) {
                    std::uint64_t a[2] = {};
                    for (int b = 0; b < 2; ++b) {
                        bool known = false;
                        const std::uint64_t offset =
                            ElementOffset(b == 0 ? t.offsets1 : t.offsets2, node, e->nameId, known);
                        if ((b == 0 ? e->symbolId1 : e->symbolId2) && known) a[b] = base[b] + offset;
                    }
                    Walk(e, level, a, 0);
                }
            }
            return;
        }
        if (level == settings.memberLimit) return;
        std::vector<CGraphNode*> registered;
        const bool every = CheckMembers(node, level, base, mode, registered);
        std::vector<CGraphNode*> walked;
        if (every) {
            if (const VarMemberList* members = Members(node))
                for (const auto& m : *members) walked.push_back(m.get());
        } else {
            walked = registered;
        }
        for (CGraphNode* m : walked) {
            if (every) WriteLog("CheckAllMemberAcc() bStatic %d  \n", int(settings.withStatic));
            std::uint64_t a[2] = {};
            bool hasMembers = false;
            for (int b = 0; b < 2; ++b) {
                if ((b == 0 && mode == 2) || (b == 1 && mode == 1)) continue;
                const ZpSymNode* s = Sym(b, *m);
                if (!s) continue;
                a[b] = (s->flags & kStatic) ? s->address : base[b] + s->address;
                hasMembers |= (s->flags & kHasMembers) != 0;
            }
            if (hasMembers) Walk(m, static_cast<std::uint8_t>(level + 1), a, mode);
        }
    }
};

}  // namespace

std::int32_t MemberAccessor::Kind() const {
    if (presence == 1) return kind1;
    if (presence == 2) return kind2;
    return MergeAccessKind(kind1, kind2);
}

std::int32_t AccessKindOfBits(std::uint32_t bits) {
    if ((bits & 0x80) && (bits & 0x100)) return 3;
    if (bits & 0x80) return 1;
    if (bits & 0x100) return 2;
    return bits ? 4 : 0;
}

bool IsUnionSymbolKind(unsigned kind) {
    switch (kind & 0xFF) {
        case 8: case 35: case 38: case 41: case 44: case 47: return true;
        default: return false;
    }
}

MemberCheckQueries MemberCheckQueries::Of(CCallGraphTable& table) {
    MemberCheckQueries q;
    q.symbol = [&table](int build, std::uint64_t id) { return table.Symbols(build).SymNode(id); };
    q.access = [](int build, std::uint64_t function, std::uint64_t address, std::uint64_t size) -> std::uint32_t {
        CZpProgram& p = build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
        std::vector<std::uint64_t> hits;
        try {
            return static_cast<std::uint32_t>(p.GetVarElementsInRange(function, address, size, hits));
        } catch (...) {
            return 0;
        }
    };
    q.elementSize = [&table](int build, std::uint64_t id) { return table.Symbols(build).ArrayElementSize(id); };
    return q;
}

void RunMemberAccessCheck(CCallGraphTable* table, const MemberCheckQueries& queries, MemberContainer& out,
                          CGraphNode* variable, const MemberCheckSettings& settings) {
    if (!variable || variable->IsFunctionKind() || !table) return;
    std::vector<CGraphNode*> candidates;
    for (const NodeLink& l : variable->callers)
        if (l.node) candidates.push_back(l.node);
    if (candidates.empty()) return;
    Check check{queries, out, settings, candidates};
    const ZpSymNode* s1 = check.Sym(0, *variable);
    const ZpSymNode* s2 = check.Sym(1, *variable);
    if ((s1 && IsUnionSymbolKind(s1->kind)) || (s2 && IsUnionSymbolKind(s2->kind))) return;
    const std::uint64_t base[2] = {s1 ? s1->address : 0, s2 ? s2->address : 0};
    table->CollectVariableMemberAccess(variable, candidates, base[0], base[1], 0, settings.withStatic);
    check.Walk(variable, 0, base, 0);
}

void MemberTree::Check(CGraphNode* root) {
    container_.clear();
    RunMemberAccessCheck(table_, queries_, container_, root, settings_);
}

bool MemberTree::IsUnion(const CGraphNode& node) const {
    for (int b = 0; b < 2; ++b) {
        const std::uint64_t id = b == 0 ? node.symbolId1 : node.symbolId2;
        const ZpSymNode* s = id && queries_.symbol ? queries_.symbol(b, id) : nullptr;
        if (s && IsUnionSymbolKind(s->kind)) return true;
    }
    return false;
}

int MemberTree::Build(ChainWalk& walk, std::uint32_t rootItem, CGraphNode* root, int /*depth*/) {
    ChainSink& sink = walk.sink();
    // The member rows in registration order, each under its owner's row.
    std::map<const CGraphNode*, std::uint32_t> itemOf{{root, rootItem}};
    std::map<std::uint32_t, std::uint32_t> itemOfKey;
    for (auto& [key, e] : container_) {
        auto parent = itemOf.find(e.parent);
        const std::uint32_t under = parent == itemOf.end() ? rootItem : parent->second;
        const std::uint32_t item = sink.Insert(1, under, e.member);
        if (!item) return kChainNoStorage;
        itemOf[e.member] = item;
        itemOfKey[key] = item;
    }
    std::vector<std::uint32_t> keys;
    for (const auto& [key, e] : container_) keys.push_back(key);
    for (const std::uint32_t key : keys) {
        auto it = container_.find(key);
        if (it == container_.end()) continue;  // pruned below a union
        MemberAccessEntry& e = it->second;
        if (!e.accessors || (e.member->IsKind12To15() && settings_.memberLimit != 0)) continue;
        const std::uint32_t item = itemOfKey[key];
        if (settings_.memberLimit > 1 && sink.HasChild(1, item)) {
            if (!IsUnion(*e.member)) continue;  // its own members carry the accessors
            // A union: its accessors are shown at the union, its sub-items go.
            std::vector<std::uint32_t> below;
            std::set<const CGraphNode*> owners{e.member};
            for (auto& [k, other] : container_) {
                if (k <= key || !owners.count(other.parent)) continue;
                owners.insert(other.member);
                below.push_back(k);
            }
            for (auto k = below.rbegin(); k != below.rend(); ++k) {
                sink.Delete(1, itemOfKey[*k]);
                container_.erase(*k);
            }
        }
        for (const MemberAccessor& a : *e.accessors) {
            const int r = walk.ListCallers(1, item, e.member, a.function, e.Level() + 1, false, 0, a.Kind(),
                                           e.Level() + 1);
            if (r != kChainGoOn) return r;
        }
        sink.ExpandFirstChild(1, item);
    }
    return kChainGoOn;
}

ChainReviewFiles ChainReviewFileNames(const QString& folder, const QString& title, bool callers) {
    // The fixed tail is kept whole; a long title is cut to leave it room.
    auto name = [&](const char16_t* fixed) {
        const std::string safe = platform::SafeFileName(title.toStdString(), QString::fromUtf16(fixed).toStdString());
        return QString::fromStdString((std::filesystem::path(folder.toStdString()) / safe).string());
    };
    ChainReviewFiles f;
    f.first = name(callers ? kCallPrevFile : kCallNextFile);
    if (callers) f.second = name(kCallPrev2File);
    return f;
}

ChainReviewFiles ChainReviewFilesToRead(const QString& folder, const QString& title, bool callers) {
    ChainReviewFiles f = ChainReviewFileNames(folder, title, callers);
    if (title == QStringLiteral("影響グラフ") && !QFileInfo::exists(f.first))
        f.first = ChainReviewFileNames(folder, QStringLiteral("関数_変数 影響グラフ(影響個所のみ)"), callers).first;
    return f;
}
