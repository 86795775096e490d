// One box of the UML class view without a window: the class name over the
// member section (fields, properties, events, data members) and the method
// section, each row a visibility mark and "name : type"; its sizes at
// 96 dpi, the hit test of a point, the placement of the class between its
// bases and derived classes, the context menu states and the jumps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/zep_notify_id.h"
#include "views/class_hierarchy/hierarchy_layout.h"

class ClassProgram;

struct UmlMemberRow {
    std::uint64_t id = 0;
    bool isStatic = false;
    std::u16string mark;
    std::u16string name;  // shown as it stands: "<" and "&" stay literal
    std::u16string type;  // " : " and the type text
};

// "+" public, "-" private, "#" protected. Without an access word a member has
// its kind's default, as in DWARF: public in a struct or union (also every
// member of a C struct), private in a class.
std::u16string VisibilityMark(const std::string& attrText, bool publicByDefault = false);

struct UmlMemberRows {
    std::vector<UmlMemberRow> members;
    std::vector<UmlMemberRow> methods;
};
UmlMemberRows CollectMemberRows(ClassProgram& program, std::uint64_t classId);

// Widths of texts in the title font and the row font; the row text height.
struct UmlTextMetrics {
    std::function<int(const std::u16string&)> titleWidth;
    std::function<int(const std::u16string&)> rowWidth;
    int rowTextHeight = 13;
};

struct UmlRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct UmlHit {
    enum Kind { None, Title, Row } kind = None;
    int section = 0;  // 0 member section, 1 method section
    int index = -1;
    bool operator==(const UmlHit& o) const { return kind == o.kind && section == o.section && index == o.index; }
};

class UmlBoxModel {
public:
    static constexpr int kTitleBand = 30, kMarkX = 3, kMarkWidth = 15, kSpacer = 3, kRowMargin = 3;
    static constexpr int kRightColumn = 5, kMinWidth = 100;

    std::uint64_t classId = 0;
    std::u16string title;
    UmlMemberRows rows;
    int width = kMinWidth;
    int fullHeight = kTitleBand;
    int height = kTitleBand;  // the current one: full or title-only

    void Measure(const UmlTextMetrics& metrics);
    int MinHeight() const { return kTitleBand; }
    int RowHeight() const { return m_rowHeight; }
    bool HasRows() const { return !rows.members.empty() || !rows.methods.empty(); }
    // Top of a section's first row; -1 for an empty section.
    int SectionTop(int section) const;
    const std::vector<UmlMemberRow>& Section(int section) const { return section ? rows.methods : rows.members; }
    UmlRect MarkCell(int section, int index) const;
    UmlRect TextCell(int section, int index) const;
    // A point relative to the box's top-left corner on the screen, at a zoom.
    UmlHit HitTest(double px, double py, double zoom) const;
    // Double-click: on the title band the box changes between title-only
    // and full size; true when the size changed.
    bool ToggleSize(double px, double py, double zoom);

private:
    int m_rowHeight = 19;
};

struct UmlPoint {
    int x = 0, y = 0;
    bool operator==(const UmlPoint& o) const { return x == o.x && y == o.y; }
};
struct UmlSize {
    int w = 0, h = 0;
};
struct UmlPlacement {
    std::vector<UmlPoint> bases;
    UmlPoint cls;
    std::vector<UmlPoint> derived;
};
// Bases in one row (in the order given: class id order), the class under
// them, the derived classes in a row under the class.
UmlPlacement PlaceUmlBoxes(const std::vector<UmlSize>& bases, UmlSize cls, const std::vector<UmlSize>& derived);

// What a hit on a box identifies.
struct UmlSelection {
    std::string path;
    int line = -1;
    std::uint64_t symbolId = 0;
    std::uint8_t kind = 0;
    std::uint64_t nameId = 0;
};
// Fills the selection for the class or member; true when its declaration is known.
bool FillUmlSelection(ClassProgram& program, std::uint64_t symbolId, UmlSelection& selection);

struct JumpRequest {
    ZEPNotifyID notification = ZEP_NOTIFY_FIND_CLASS_LIST;
    int target = 0;
    std::int32_t buildFlag = 0;
    std::uint64_t nameId = 0;
};
// The class list or class relation graph request of the selection; none
// when the name id comes out 0.
std::optional<JumpRequest> JumpFromUmlSelection(ClassProgram& program, const UmlSelection& selection,
                                                std::int32_t buildFlag, std::uint64_t classId, bool toGraph);

struct UmlMenuInput {
    bool onBox = false;
    bool selectionValid = false;  // the hit identified a symbol with a known declaration
    std::uint64_t symbolId = 0;
    std::uint8_t kind = 0;
    bool layoutChanged = false;
    bool externalEditor = false;
    // The graph the selection is looked up in exists and lacks its name id.
    bool notInClassGraph = false;
    bool notInCallGraph = false;
};
std::vector<MenuEdit> UmlMenuEdits(const UmlMenuInput& in);
