// Which functions read or write each member of a structured variable: the
// members (members of members, array elements) with their addresses in both
// builds, asked of the symbol library for every candidate function, kept in
// registration order; and the member tree of the caller view built from them.
// Also the names of the call chain views' review files.
#pragma once

#include "views/call_stack/call_chain_walk.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CCallGraphTable;
class CGraphNode;
struct ZpSymNode;

struct MemberAccessor {
    CGraphNode* function = nullptr;
    std::uint8_t presence = 0;  // bit 0 build 1, bit 1 build 2
    std::int32_t kind1 = 0;
    std::int32_t kind2 = 0;
    // The access of both builds merged.
    std::int32_t Kind() const;
};

struct MemberAccessEntry {
    std::uint32_t key = 0;  // (sequence << 8) | nesting level
    CGraphNode* member = nullptr;
    const CGraphNode* parent = nullptr;  // the node whose member (element) this is
    std::unique_ptr<std::vector<MemberAccessor>> accessors;  // none when nothing accesses it
    std::uint32_t Sequence() const { return key >> 8; }
    std::uint8_t Level() const { return static_cast<std::uint8_t>(key & 0xFF); }
};

// By key, which is registration order.
using MemberContainer = std::map<std::uint32_t, MemberAccessEntry>;

// Symbol-library access bits to the access kind: 0x80 read, 0x100 write.
std::int32_t AccessKindOfBits(std::uint32_t bits);
// True for the union kinds 8, 35, 38, 41, 44 and 47 (low byte).
bool IsUnionSymbolKind(unsigned kind);

// What the check asks of the builds (0 build 1, 1 build 2).
struct MemberCheckQueries {
    std::function<const ZpSymNode*(int build, std::uint64_t symbol)> symbol;
    std::function<std::uint32_t(int build, std::uint64_t function, std::uint64_t address, std::uint64_t size)> access;
    std::function<std::uint64_t(int build, std::uint64_t array)> elementSize;
    // The table's symbols and the program objects.
    static MemberCheckQueries Of(CCallGraphTable& table);
};

struct MemberCheckSettings {
    bool accessedOnly = true;
    bool withStatic = false;
    int memberLimit = 0;  // nesting levels examined; 0 only array elements
};

// Fills `out` for a variable root; nothing for a function, a union, a root
// without callers or without a call graph table.
void RunMemberAccessCheck(CCallGraphTable* table, const MemberCheckQueries& queries, MemberContainer& out,
                          CGraphNode* variable, const MemberCheckSettings& settings);

// The member tree source of the walk over a filled container.
class MemberTree final : public MemberTreeSource {
public:
    MemberTree(MemberContainer& container, CCallGraphTable* table, MemberCheckQueries queries,
               MemberCheckSettings settings)
        : container_(container), table_(table), queries_(std::move(queries)), settings_(settings) {}
    void Check(CGraphNode* root) override;
    bool Empty() const override { return container_.empty(); }
    int Build(ChainWalk& walk, std::uint32_t rootItem, CGraphNode* root, int depth) override;

private:
    bool IsUnion(const CGraphNode& node) const;
    MemberContainer& container_;
    CCallGraphTable* table_;
    MemberCheckQueries queries_;
    MemberCheckSettings settings_;
};

// The review files of a call chain view: the first tree's file, and for
// the caller view the member tree's.
inline constexpr char16_t kCallPrevFile[] = u"ReviewSupport_CallPrev.csv";
inline constexpr char16_t kCallPrev2File[] = u"ReviewSupport_CallPrev2.csv";
inline constexpr char16_t kCallNextFile[] = u"ReviewSupport_CallNext.csv";
struct ChainReviewFiles {
    QString first, second;  // second empty for the callee view
};
// The title goes first, with no separator; made safe for a file name.
ChainReviewFiles ChainReviewFileNames(const QString& folder, const QString& title, bool callers);
// The same, with the impact graph's older file when the title's is missing.
ChainReviewFiles ChainReviewFilesToRead(const QString& folder, const QString& title, bool callers);
