/*
 * Works out what a UML class box contains and how it reacts, from rows read out of the program to
 * sizes, hit tests, jumps and menu edits. A box needs its rows first and Measure after them,
 * because the cells and the hit test rest on the row height, width and height stored there. A hit
 * gives a section and an index, from which the caller takes a symbol id. FillUmlSelection looks
 * that id up, and the kind it stores then steers the jump target and the menu entries.
 */
#include "views/class_hierarchy/uml_box_model.h"

#include "platform/codepage.h"
#include "views/class_hierarchy/class_program.h"
#include "zp_kind.h"
#include "framework/zep_commands.h"

#include <algorithm>

// The words are searched anywhere in the text and the first match in this order wins, so "static
// protected" gives "#".
std::u16string VisibilityMark(const std::string& attr, bool publicByDefault) {
    if (attr.find("public") != std::string::npos) return u"+";
    if (attr.find("private") != std::string::npos) return u"-";
    if (attr.find("protected") != std::string::npos) return u"#";
    return publicByDefault ? u"+" : u"-";
}

UmlMemberRows CollectMemberRows(ClassProgram& program, std::uint64_t classId) {
    UmlMemberRows out;
    const bool dotNet = program.ProgramKind() == 8;
    // Where the library leaves the scope on a member's name (ELF member
    // functions), the class's own prefix goes.
    const std::string scope = program.Name(classId, false) + "::";
    const std::uint8_t classKind = program.Kind(classId);
    // In a dotNet program a struct member without an access word falls back to private, like a
    // class member.
    const bool publicByDefault = !dotNet && (classKind == ZK_STR || classKind == ZK_UNI);
    for (const ClassMemberNode& m : program.Members(classId)) {
        if (!IsClassMemberKind(m.kind, dotNet)) continue;
        UmlMemberRow row;
        row.id = m.id;
        const std::string attr = program.AttrText(m.id);
        row.isStatic = attr.find("static") != std::string::npos;
        row.mark = VisibilityMark(attr, publicByDefault);
        std::string name = program.Name(m.id, true);
        // An unnamed class leaves just "::" as scope, which the size test excludes. For class Foo,
        // "Foo::bar" becomes "bar" while "FooBar" stays whole.
        if (scope.size() > 2 && name.compare(0, scope.size(), scope) == 0) name.erase(0, scope.size());
        row.name = platform::Utf8ToUtf16(name);
        row.type = u" : " + platform::Utf8ToUtf16(program.TypeText(m.id));
        (IsMemberSectionKind(m.kind) ? out.members : out.methods).push_back(std::move(row));
    }
    return out;
}

// Takes the widest text and adds up the non-empty sections. With a text height of 13 a row is 19
// high, so two members and one method give 30 + 44 + 25 = 99. The current height is set to full as
// well, which reopens a collapsed box.
void UmlBoxModel::Measure(const UmlTextMetrics& metrics) {
    m_rowHeight = metrics.rowTextHeight + 2 * kRowMargin;
    int w = kMinWidth;
    if (metrics.titleWidth) w = std::max(w, metrics.titleWidth(title) + 11);
    for (int s = 0; s < 2; ++s)
        for (const UmlMemberRow& r : Section(s))
            if (metrics.rowWidth)
                w = std::max(w, kMarkX + kMarkWidth + metrics.rowWidth(r.name + r.type) + 2 * kRowMargin + kRightColumn);
    width = w;
    int h = kTitleBand;
    for (int s = 0; s < 2; ++s)
        if (!Section(s).empty()) h += 2 * kSpacer + int(Section(s).size()) * m_rowHeight;
    fullHeight = h;
    height = h;
}

int UmlBoxModel::SectionTop(int section) const {
    if (Section(section).empty()) return -1;
    int top = kTitleBand + kSpacer;
    // With two members at row height 19, the members start at 33 and the methods at 33 + 38 + 6 =
    // 77, past the lower spacer of one section and the upper one of the next.
    if (section == 1 && !rows.members.empty()) top += int(rows.members.size()) * m_rowHeight + 2 * kSpacer;
    return top;
}

UmlRect UmlBoxModel::MarkCell(int section, int index) const {
    return {kMarkX, SectionTop(section) + index * m_rowHeight, kMarkWidth, m_rowHeight};
}

UmlRect UmlBoxModel::TextCell(int section, int index) const {
    const int x = kMarkX + kMarkWidth;
    return {x, SectionTop(section) + index * m_rowHeight, width - x - kRightColumn, m_rowHeight};
}

UmlHit UmlBoxModel::HitTest(double px, double py, double zoom) const {
    if (zoom <= 0) return {};
    const double x = px / zoom, y = py / zoom;
    // height is the current one, so the rows of a collapsed box cannot be hit.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    if (y < kTitleBand) return {UmlHit::Title, 0, -1};
    // A row is hit anywhere across the box, as the grid's text column spans it.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < int(Section(s).size()); ++i) {
            const UmlRect r = TextCell(s, i);
            if (y >= r.y && y < r.y + r.h) return {UmlHit::Row, s, i};
        }
    // Points in the spacers around a section belong to no row.
    return {};
}

bool UmlBoxModel::ToggleSize(double px, double py, double zoom) {
    if (HitTest(px, py, zoom).kind != UmlHit::Title) return false;
    const int before = height;
    // A box without rows has a full height equal to the title band, so nothing changes and the
    // result is false.
    height = height == MinHeight() ? fullHeight : MinHeight();
    return height != before;
}

UmlPlacement PlaceUmlBoxes(const std::vector<UmlSize>& bases, UmlSize cls, const std::vector<UmlSize>& derived) {
    constexpr int kMargin = 30, kGap = 100;
    UmlPlacement out;
    // Starting at -1 puts a class without bases at y 129; with a base 99 high it lands at 229.
    int x = kMargin, tallest = -1;
    for (const UmlSize& b : bases) {
        out.bases.push_back({x, kMargin});
        x += b.w + kGap;
        tallest = std::max(tallest, b.h);
    }
    // The shift depends on the number of bases, not on their widths: one base gives 30, two or
    // three give 130.
    out.cls.x = bases.empty() ? kMargin : kMargin + kGap * int(bases.size() / 2);
    out.cls.y = kMargin + kGap + tallest;
    x = kMargin;
    for (const UmlSize& d : derived) {
        out.derived.push_back({x, out.cls.y + cls.h + kGap});
        x += d.w + kGap;
    }
    return out;
}

// The ids and the kind are filled even when the result is false, so jumps by name id work without
// a known declaration. The path is cleared first so that none is left over from an earlier
// selection.
bool FillUmlSelection(ClassProgram& program, std::uint64_t symbolId, UmlSelection& s) {
    s.symbolId = symbolId;
    s.kind = program.Kind(symbolId);
    s.nameId = program.NameId(symbolId);
    s.path.clear();
    return program.DeclSource(symbolId, s.path, s.line);
}

// A selection of the class itself, or of a kind not handled here, jumps to the class. A data
// symbol or property jumps to the node it refers to, or to itself when there is none, and a
// function to itself.
std::optional<JumpRequest> JumpFromUmlSelection(ClassProgram& program, const UmlSelection& s, std::int32_t buildFlag,
                                                std::uint64_t classId, bool toGraph) {
    std::uint64_t n = program.NameId(classId);
    if (s.nameId != n) {
        if (IsDataSymbolKind(s.kind) || s.kind == ZK_PRP) {
            std::uint64_t ref = 0;
            n = program.RefNodeNameId(s.symbolId, ref) ? ref : s.nameId;
        } else if (IsFunctionSymbolKind(s.kind)) {
            n = s.nameId;
        }
    }
    if (!n) return std::nullopt;
    return JumpRequest{toGraph ? ZEP_NOTIFY_FIND_RELATION_NODES : ZEP_NOTIFY_FIND_CLASS_LIST,
                       toGraph ? ZEP_OBSERVER_CLASS_RELATION_GRAPH : ZEP_OBSERVER_CLASS_LIST, buildFlag, n};
}

std::vector<MenuEdit> UmlMenuEdits(const UmlMenuInput& in) {
    std::vector<MenuEdit> edits{{MenuEdit::Remove, ZEP_ID_UML_JUMP_CLASS_DIAGRAM}, {MenuEdit::Remove, ZEP_ID_SHOW_METRICS},
                                {MenuEdit::Remove, ZEP_ID_HIDDEN_NODE_LIST}, {MenuEdit::Remove, ZEP_ID_JUMP_SOURCE_LIST}};
    // The editor entry is inserted before the edits below that gray or remove the same id.
    if (in.externalEditor) edits.push_back({MenuEdit::InsertEditor, ZEP_ID_EXTERNAL_EDITOR, 5});
    const std::uint64_t symbol = in.onBox ? in.symbolId : 0;
    if (in.onBox) {
        if (!in.selectionValid) {
            edits.push_back({MenuEdit::Gray, ZEP_ID_PROGRAM_VIEW});
            edits.push_back({MenuEdit::Gray, ZEP_ID_EXTERNAL_EDITOR});
        }
    } else {
        for (int c : {ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_UML_JUMP_CLASS_LIST, ZEP_ID_UML_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_CLASS_RELATION_GRAPH}) edits.push_back({MenuEdit::Remove, c});
    }
    if (!in.layoutChanged) edits.push_back({MenuEdit::Gray, ZEP_ID_UML_RESET});
    // The remaining edits depend on the selected symbol; off a box their entries have been removed
    // above.
    if (!in.onBox) return edits;
    if (symbol == 0)
        for (int c : {ZEP_ID_UML_JUMP_FUNCTION_LIST, ZEP_ID_UML_JUMP_CLASS_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST}) edits.push_back({MenuEdit::Gray, c});
    if (!IsFunctionSymbolKind(in.kind)) edits.push_back({MenuEdit::Remove, ZEP_ID_UML_JUMP_FUNCTION_LIST});
    if (!IsDataSymbolKind(in.kind) || in.kind == ZK_PRP) edits.push_back({MenuEdit::Remove, ZEP_ID_NODE_JUMP_VARIABLE_LIST});
    // Scope kinds are looked up in the class graph, other kinds in the call graph.
    if (IsScopeSymbolKind(in.kind) ? in.notInClassGraph : in.notInCallGraph) edits.push_back({MenuEdit::Gray, ZEP_ID_CLASS_RELATION_GRAPH});
    return edits;
}
