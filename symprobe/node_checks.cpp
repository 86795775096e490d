// Queries Y and K: the node tree and the kinds reported by id.
#include "printers.h"
#include "probe_checks.h"
#include "probe_format.h"
#include "zp_error.h"

void CheckNodeTree(const ZpNodeList* nodes, ProbeProgram* program) {
    if (!nodes) return;
    for (int64_t i = 0; i < nodes->GetSize(); ++i) {
        const ZpSymNode& node = nodes->GetAt(i);
        const char16_t* full = program->IdToStrW(node.nameId, false);
        if (!full) {
            Out("Error: node uId=%llx\n", node.m_Id);
            continue;
        }
        const uint64_t parent = program->GetParentNodeId(node.m_Id);
        if (parent == 0) {
            Out("Error: uId=%llx \"%s\"\n", node.m_Id, full);
            continue;
        }
        const char16_t* parentName = nullptr;
        try {
            parentName = program->GetNNameStrW(parent, true);
        } catch (const ZEPSymLibException&) {
            Out("Error: uParentId=%llx -> \"%s\"\n", parent, full);
            continue;
        }
        const std::u16string_view f(full);
        const std::u16string_view p(parentName ? parentName : u"");
        const bool passes = f.size() >= p.size() + 2 && f.substr(0, p.size()) == p && f.substr(p.size(), 2) == u"::";
        if (!passes) Out("Error \"%s\" -> \"%s\"\n", parentName, full);
    }
}

void PrintNodeKinds(ProbeProgram* program) {
    auto middle = [&](ProbeList which) {
        const ZpNodeList* nodes = program->List(which);
        if (nodes && !nodes->IsEmpty()) PrintNodeLine(nodes->GetAt(nodes->GetSize() / 2), program, "GetNKind:", true);
    };
    middle(ProbeList::Sections);
    if (const ZpNodeList* sources = program->List(ProbeList::Sources))
        for (int64_t i = 0; i < sources->GetSize(); ++i) PrintNodeLine(sources->GetAt(i), program, "GetNKind:", true);
    middle(ProbeList::Labels);
    middle(ProbeList::Functions);
    middle(ProbeList::Variables);
    middle(ProbeList::Classes);
}
