#include "printers.h"

#include <cstring>

#include "probe_format.h"
#include "probe_options.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

bool Hex() { return Options().hexIds; }

}  // namespace

// A kind above the last prints no name at all.
const char* ProbeKindName(unsigned kind) { return kind < kZpKindCount ? KindShortName(kind) : nullptr; }

const char* CallKindWord(uint32_t kind) {
    switch (kind) {
        case 0: return "NONE";
        case 1: return "FUNC";
        case 2: return "CALL";
        case 4: return "CALB";
        case 8: return "CALX";
        case 16: return "REFT";
        case 32: return "REF ";
        case 64: return "REV ";
        case 128: return "RED ";
        case 256: return "WRT ";
        case 512: return "CALI";
        case 1024: return "CAII";
        case 2048: return "CALM";
        case 4096: return "STK";
        case 0x10000: return "REFM";
        case 0x20000: return "REVM";
        case 0x40000: return "REDM";
        case 0x80000: return "WRTM";
        default: return "Unknown";
    }
}

void PrintNodeLine(const ZpSymNode& node, ProbeProgram* program, const char* label, bool kindByQuery) {
    const ProbeOptions& o = Options();
    if (label) Out("%S", label);
    if (o.printIds) Out(" ID=%016I64x", node.m_Id);
    if (kindByQuery) {
        const unsigned kind = program ? program->GetNKind(node.m_Id) : node.kind;
        if (const char* name = ProbeKindName(kind)) Out(" %S", name);
        else Out(" ERR!!");
    } else if (!label) {
        if (const char* name = ProbeKindName(node.kind)) Out(" %S", name);
        else Out(" ERR!!");
    }
    if (node.nameId != 0 && !o.hexIds && program) {
        uint64_t id = node.nameId;
        if (o.notChangeCase && (id >> 63)) id = program->FileIdToOrgStrId(id);
        Out(" NM=\"%lS\"", program->IdToStrW(id, o.delPrefix));
    } else {
        Out(" NM=%I64x", node.nameId);
    }
    if (!label) {
        if (node.typeId != 0 && !o.hexIds && program) Out(" TY=\"%S\"", program->GetNTypeStr(node.m_Id));
        else Out(" TY=%I64x", node.typeId);
        if (node.attrId != 0 && !o.hexIds && program) Out(" ATT=\"%S\"", program->GetNAttrStr(node.m_Id));
        else Out(" ATT=%I64x", node.attrId);
    }
    if (o.printSizes) Out(" SZ=%I64x", node.size);
    if (o.printAddresses) {
        const unsigned k = node.kind;
        if (k == ZK_SEC || k == ZK_FLA || k == ZK_VLA || k == ZK_NLA) Out(" ADR=%d:%I64x", node.space, node.address);
        else Out(" ADR=%I64x", node.address);
    }
    if (o.declByDDecl || o.declByDefSrcLine) PrintNodeDecl(node, program);
    else Out("\n");
    if (o.printSourceIds) PrintNodeSrcId(node, program);
}

void PrintNodeArray(const ZpNodeList* nodes, ProbeProgram* program) {
    if (!nodes || !program) return;
    for (int64_t i = 0; i < nodes->GetSize(); ++i) PrintNodeLine(nodes->GetAt(i), program, nullptr, false);
}

void PrintNodeDecl(const ZpSymNode& node, ProbeProgram* program) {
    if (node.kind >= ZK_TOP && node.kind <= ZK_INC) {
        Out("\n");
        return;
    }
    if (program) {
        try {
            if (Options().declByDefSrcLine) {
                const char* file = nullptr;
                int line = 0;
                if (program->GetDDefSrcLine(node, file, line) && file) {
                    Out(" DECL=%d:%S\n", line, file);
                    return;
                }
            } else {
                Zp_Decl decl;
                program->GetDDECL(node.m_Id, decl);
                if (const char* file = program->FileIdToStr(decl.fileId)) {
                    Out(" DECL=%d:%S\n", decl.line, file);
                    return;
                }
            }
        } catch (const ZEPSymLibException&) {
        }
    }
    Out(" DECL=ERROR !! node.m_Id=%I64x\n", node.m_Id);
}

void PrintNodeSrcId(const ZpSymNode& node, ProbeProgram* program) {
    switch (FoldSymbolKind(node.kind)) {
        case 14: case 15: case 16: case 17: case 19: case 20: case 21: break;
        default: return;
    }
    if (program) {
        try {
            const uint64_t source = program->GetDSrcId(node.m_Id);
            if (const char* name = program->GetNNameStr(source, true)) {
                Out(" SrcId=%llx \"%S\"\n", source, name);
                return;
            }
        } catch (const ZEPSymLibException&) {
        }
    }
    Out(" GetDSrcId=ERROR !! node.m_Id=%I64x\n", node.m_Id);
}

void PrintLineTable(const ZpArray<ZpLineInf>* lines, ProbeProgram* program) {
    Out("File name                            Line number    Starting address\n");
    if (lines && program) {
        for (int64_t i = 0; i < lines->GetSize(); ++i) {
            const ZpLineInf& e = lines->GetAt(i);
            if (e.fileId != 0 && !Hex()) Out(" %S", program->FileIdToStr(e.fileId));
            else Out("%I64x", e.fileId);
            Out("\t%d", e.line);
            if (Options().printAddresses) Out("\t0x%I64x", e.address);
            if (i == 0) Out("\n");
            Out("\n");
        }
    }
    Out("\n");
}

void PrintLinesTagged(const ZpArray<ZpLineInf>* lines, const ZpSymNode& source, ProbeProgram* program) {
    if (!lines || !program) return;
    for (int64_t i = 0; i < lines->GetSize(); ++i) {
        const ZpLineInf& e = lines->GetAt(i);
        if (i == 0) {
            if (e.fileId != 0 && !Hex())
                Out("-SRC:ID=0x%I64x,SRC=%S\n", source.m_Id, program->FileIdToStr(e.fileId));
            else
                Out("-SRC:ID=0x%016I64x,SRC=%I64x\n", source.m_Id, e.fileId);
        }
        Out("--LINE:%d", e.line);
        if (Options().printAddresses) Out(",ADDR=0x%I64x,;", e.address);
        Out("\n");
    }
}

void PrintAddressRanges(const ZpArray<ZpRangeInf>* ranges, ProbeProgram* program) {
    if (!ranges || !program) return;
    const int64_t n = ranges->GetSize();
    for (int64_t i = 0; i < n; ++i) {
        const ZpRangeInf& r = ranges->GetAt(i);
        Out(i % 4 == 0 ? "%08I64x-%08I64x" : ",%08I64x-%08I64x", r.low, r.high);
        if (i % 4 == 3 || i == n - 1) Out("\n");
    }
}

void PrintAddressList(const std::vector<uint64_t>& addresses) {
    for (size_t i = 0; i < addresses.size(); ++i) {
        Out("%08I64x ", addresses[i]);
        if (i % 4 == 3) Out("\n");
    }
    if (addresses.size() % 4 != 0) Out("\n");
}

void PrintTypeIdList(const std::vector<uint64_t>& types, ProbeProgram* program) {
    if (types.empty() || !program) return;
    for (size_t i = 0; i < types.size(); ++i) Out(i == 0 ? "\"%S" : ", %S", program->TypeIdToStr(types[i]));
    Out("\"\n");
}

void PrintDisasmLines(const ZpArray<Zp_Dasm>* lines, ProbeProgram* program, const Zp_Addr* next) {
    if (!lines || !program) return;
    for (int64_t i = 0; i < lines->GetSize(); ++i) {
        const Zp_Dasm& d = lines->GetAt(i);
        if (!Options().printAddresses) Out("%08I64x:", d.addr.address);
        // A 16-bit instruction's four digits are padded to line up with 32-bit ones.
        Out(d.codeText.size() == 4 ? " %S      %S\n" : " %S %S\n", d.codeText, d.asmText);
    }
    if (next) Out("next Adr=%08I64x\n", next->address);
}

void PrintCallInfoTable(const ZpArray<Zp_CallInf>* calls, ProbeProgram* program) {
    if (!calls || !program) return;
    const ProbeOptions& o = Options();
    const bool kindNames = (o.queryFlags & 3) == 3;
    Out("Kind: Fr-adr Fr-name To-adr To-name \n");
    for (int64_t i = 0; i < calls->GetSize(); ++i) {
        const Zp_CallInf& c = calls->GetAt(i);
        const char* word = CallKindWord(c.kind);
        try {
            if (c.kind == ZCK_FUNC && c.fromNode && !o.hexIds) {
                if (o.printParents) {
                    const uint64_t parent = program->GetParentNodeId(c.fromNode);
                    const char16_t* name = program->GetNNameStrW(c.fromNode, false);
                    Out("%S: %08I64x \"%lS\"\t %08I64x \"\"\tparent=%llx\n", word, c.from.address, name, c.to.address,
                        parent);
                } else {
                    const char16_t* name = program->GetNNameStrW(c.fromNode, false);
                    if (kindNames) {
                        const char* k = ProbeKindName(program->GetNKind(c.fromNode));
                        word = k ? k : "Unk";
                    }
                    Out("%S: %08I64x \"%lS\"\t %08I64x \"\"\t stksz=%d\n", word, c.from.address, name, c.to.address,
                        c.stackDepth);
                }
            } else if (c.kind != ZCK_FUNC && c.fromNode && c.toNode && !o.hexIds) {
                const char16_t* from = program->GetNNameStrW(c.fromNode, false);
                const char16_t* to = program->GetNNameStrW(c.toNode, false);
                if (o.printParents) {
                    Out("%S: %08I64x \"%lS\"\t %08I64x \"%lS\"\tparent2=%llx\n", word, c.from.address, from,
                        c.to.address, to, program->GetParentNodeId(c.toNode));
                } else if (kindNames) {
                    const char* k = ProbeKindName(program->GetNKind(c.toNode));
                    Out("%S: %08I64x \"%lS\"\t %08I64x %S\"%lS\"\t stksz=%d\n", word, c.from.address, from,
                        c.to.address, k ? k : "Unk", to, c.stackDepth);
                } else {
                    Out("%S: %08I64x \"%lS\"\t %08I64x \"%lS\"\t stksz=%d\n", word, c.from.address, from, c.to.address,
                        to, c.stackDepth);
                }
            } else {
                Out("%S: %08I64x %016I64x\t%08I64x %016I64x\t%d\n", word, c.from.address, c.fromNode, c.to.address,
                    c.toNode, c.stackDepth);
            }
        } catch (const ZEPSymLibException&) {
            Out(" NameId Error at %S: %08I64x %0I64x\t%08I64x %0I64x\t%d\n", word, c.from.address, c.fromNode,
                c.to.address, c.toNode, c.stackDepth);
        }
    }
}

void PrintRelatedNodes(const ZpArray<Zp_ClassRelation>* relations, ProbeProgram* program) {
    if (!relations || !program) return;
    Out("Fr-Id Fr-name To-Id To-name \n");
    for (int64_t i = 0; i < relations->GetSize(); ++i) {
        const Zp_ClassRelation& r = relations->GetAt(i);
        if (r.classId == 0) {
            Out("uId Error at %I64x \t %I64x\n", r.classId, r.baseClassId);
            continue;
        }
        if (r.baseClassId) {
            try {
                const char* from = program->GetNNameStr(r.classId, true);
                const char* to = program->GetNNameStr(r.baseClassId, true);
                Out("%I64x \"%S\"\t %I64x \"%S\"\n", r.classId, from, r.baseClassId, to);
            } catch (const ZEPSymLibException&) {
                Out("GetNNameStr Error at %I64x \t %I64x\n", r.classId, r.baseClassId);
            }
        } else {
            try {
                Out("%I64x \"%S\"\n", r.classId, program->GetNNameStr(r.classId, true));
            } catch (const ZEPSymLibException&) {
                Out("GetNNameStr Error at %I64x\n", r.classId);
            }
        }
    }
}
