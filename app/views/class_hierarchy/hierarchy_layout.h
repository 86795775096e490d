// The inheritance diagram of one build without a window: one record per
// class, bases above their derived classes, positions at 96 dpi, the arrows
// from each derived class to each of its bases, the find walk over the
// boxes, the hover text and the states of the context menu.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ClassProgram;

inline constexpr std::int32_t kUnplacedLevel = 2147483647;

struct HierarchyNodeRecord {
    std::uint64_t id = 0;
    bool hasBox = true;
    std::u16string caption;
    std::int32_t level = kUnplacedLevel;
    // Set by a real (not dry) placement: boxes and box-less records alike.
    bool placed = false;
    int x = -1, y = -1;  // top-left at 96 dpi
    std::map<std::uint64_t, HierarchyNodeRecord*> bases;
    std::map<std::uint64_t, HierarchyNodeRecord*> derived;
};

struct HierarchyArrow {
    HierarchyNodeRecord* derived = nullptr;
    HierarchyNodeRecord* base = nullptr;
};

class HierarchyLayout {
public:
    static constexpr int kBoxWidth = 200, kBoxHeight = 40;
    static constexpr int kColumnPitch = 250, kRowPitch = 150, kMargin = 30;

    HierarchyLayout();
    HierarchyLayout(const HierarchyLayout&) = delete;
    HierarchyLayout& operator=(const HierarchyLayout&) = delete;

    // The box maker: false when no box could be made (the record stays).
    std::function<bool(HierarchyNodeRecord&)> addBox;
    // Where a skipped relation row is reported.
    std::function<void(const std::string&)> log;

    void ClearTree();
    // The records of the program's classes; positions come from ArrangeNodes.
    void CreateTree(ClassProgram* program, bool showWithoutMembers);
    void ArrangeNodes();

    HierarchyNodeRecord& Root() { return m_root; }
    // The record of a class; the root for id 0; null when there is none.
    HierarchyNodeRecord* FindRecord(std::uint64_t id);
    const std::vector<HierarchyNodeRecord*>& Placed() const { return m_placed; }
    const std::vector<HierarchyArrow>& Arrows() const { return m_arrows; }
    std::size_t RecordCount() const { return m_records.size(); }

private:
    HierarchyNodeRecord* AddClassNode(ClassProgram& program, std::uint64_t id);
    bool HasMembers(ClassProgram& program, std::uint64_t id, bool dotNet);
    void LayoutNodes(HierarchyNodeRecord* p, std::int32_t level, bool dry);
    int& Column(std::int32_t level) { return m_columns[level]; }
    int LargestColumn() const;

    HierarchyNodeRecord m_root;
    std::vector<std::unique_ptr<HierarchyNodeRecord>> m_records;
    std::map<std::uint64_t, HierarchyNodeRecord*> m_byId;
    std::map<std::int32_t, int> m_columns;
    std::int32_t m_lowest = kUnplacedLevel, m_highest = 0;
    std::vector<HierarchyNodeRecord*> m_placed;
    std::vector<HierarchyArrow> m_arrows;
};

// Caption of a class box: its full name, or "id_%016llX" without one.
std::u16string HierarchyCaption(const std::string& fullName, std::uint64_t id);

// The find walk: the index in the placed list of the box to select, or -1
// when the selection stays. selected < 0: nothing selected.
int FindNextBox(const std::vector<HierarchyNodeRecord*>& placed, int selected, bool searchDown,
                const std::function<bool(const std::u16string& caption)>& matches);

// The hover text: nine "label : value" lines, labels in display order
// (methods, static methods, fields, static fields, properties, events, base
// classes, derived classes, depth) padded with blanks to the longest
// label's length in CP932 bytes; values indexed by the class count entries.
std::u16string HierarchyTipText(const std::array<std::u16string, 9>& labels, const std::array<std::int64_t, 9>& counts);

// What happens to menu 412 in the hierarchy view.
struct HierarchyMenuInput {
    bool onBox = false;
    std::uint16_t build1ProgramKind = 0;
    bool hasDeclaration = false;
    // The class graph exists and lacks the class's name id.
    bool notInClassGraph = false;
    bool layoutChanged = false;
    bool externalEditor = false;
};
struct MenuEdit {
    enum Op { Remove, Gray, InsertEditor } op;
    int command;
    int position = -1;  // InsertEditor only
    bool operator==(const MenuEdit& o) const { return op == o.op && command == o.command && position == o.position; }
};
std::vector<MenuEdit> HierarchyMenuEdits(const HierarchyMenuInput& in);

// The twelve lines of the metrics popup: caption string id and project entry.
struct HierarchyMetricsLine {
    unsigned captionId;
    int entry;
};
const std::array<HierarchyMetricsLine, 12>& HierarchyMetricsLines();

// The state an item ends in after the edits: 0 shown, 1 gray, 2 removed;
// 3 inserted (the editor item).
int MenuItemState(const std::vector<MenuEdit>& edits, int command);

// The counts of one class as the metrics computation gives them (the nine
// class entries), for build 2 when asked; unset: the views show no tip.
using ClassCountsSource = std::function<std::array<std::int64_t, 9>(std::uint64_t classId, bool build2)>;
ClassCountsSource& HierarchyClassCounts();
