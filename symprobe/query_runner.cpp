#include "query_runner.h"

#include <algorithm>

#include "printers.h"
#include "probe_checks.h"
#include "probe_format.h"
#include "probe_options.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

using Clock = std::chrono::steady_clock;


void TimedLine(const char* timed, const char* untimed) {
    if (Options().notime && untimed) Out(untimed);
    else Out(timed, SecondsSinceNoted());
}

// A copy in address order when -adr_order asks for one.
const ZpNodeList* MaybeSorted(const ZpNodeList* nodes, bool sortable, ZpNodeList& copy) {
    if (!nodes || !sortable || !Options().addressOrder) return nodes;
    copy = *nodes;
    SortNodesByAddress(copy);
    return &copy;
}

void ListQuery(ProbeProgram* program, ProbeList which, const char* timed, const char* untimed, bool sortable,
               bool secondBuild, const char* untimedSecond = nullptr) {
    NoteClock();
    ZpNodeList copy;
    const ZpNodeList* nodes = MaybeSorted(program->List(which), sortable, copy);
    TimedLine(timed, untimed);
    PrintNodeArray(nodes, program);
    ProbeProgram* build1 = RunState().comparison;
    if (secondBuild && build1 && !Options().outdir.empty()) {
        ZpNodeList copy1;
        const ZpNodeList* nodes1 = MaybeSorted(build1->List(which), sortable, copy1);
        TimedLine(timed, untimedSecond);
        PrintNodeArray(nodes1, build1);
    }
}

template <class F>
void ForEach(const ZpNodeList* nodes, F&& f) {
    if (!nodes) return;
    for (int64_t i = 0; i < nodes->GetSize(); ++i) f(nodes->GetAt(i));
}

void PerItem(ProbeProgram* program, ProbeList items, const char* label, ProbeList result) {
    ForEach(program->List(items), [&](const ZpSymNode& item) {
        PrintNodeLine(item, program, label, false);
        PrintNodeArray(program->List(result, item.m_Id), program);
    });
}

void SymbolOrAll(ProbeProgram* program, int code, ProbeList items, const char* label, ProbeList result) {
    ZpSymNode node;
    if (QuerySymbolNodeByPath(program, code, node)) {
        PrintNodeLine(node, program, label, false);
        PrintNodeArray(program->List(result, node.m_Id), program);
        return;
    }
    PerItem(program, items, label, result);
}

// The symbol's address first, then the option's; ranges per source.
template <class F>
void AddressQuery(ProbeProgram* program, int code, bool symbolRanges, bool optionRanges, F&& query) {
    ZpSymNode node;
    if (!Options().symPath.empty() && QuerySymbolNodeByPath(program, code, node)) query(node.address, symbolRanges);
    if (Options().address != kProbeNoAddress) query(static_cast<uint64_t>(Options().address), optionRanges);
}

int LibraryCode(const ZEPSymLibException& e) { return ZpErrorCode(e); }

void PrintProgramInf(ProbeProgram* program) {
    NoteClock();
    ZpProgamInf inf;
    program->GetNProgramInf(inf);
    TimedLine("GetNProgramInf() [%lfs]\n", "GetNProgramInf() \n");
    Out("ZpProgamInf:\n");
    Out("\tFORMAT=\"%S\"\n", inf.FORMAT);
    static const char* const kTypes[] = {"NONE", "EXEC", "REL", "DYN"};
    Out("\teFileType=%S\n", inf.eFileType >= 0 && inf.eFileType <= 3 ? kTypes[inf.eFileType] : "ELSE");
    if (inf.Is64Addr) RunState().is64Addr = true;
    Out(inf.Is64Addr ? "\tIs64Addr=true\n" : "\tIs64Addr=false\n");
    Out(inf.IsBigEndian ? "\tIsBigEndian=true\n" : "\tIsBigEndian=false\n");
    Out("\tMpuName=\"%S\"\n", inf.MpuName);
    Out(inf.DebugInf ? "\tDebugInf=exist\n" : "\tDebugInf=None\n");
    Out(inf.InlineInf ? "\tInlineInf=exist\n" : "\tInlineInf=None\n");
    Out("\tCOMPILER=\"%S\"\n", inf.COMPILER);
    Out("\tCOMP_DIR=\"%S\"\n", inf.COMP_DIR);
}

void LinesOfSources(ProbeProgram* program) {
    const ZpNodeList* sources = program->List(ProbeList::Sources);
    if (!sources) return;
    ZpNodeList sorted = *sources;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ZpSymNode& a, const ZpSymNode& b) { return a.m_Id < b.m_Id; });
    ForEach(&sorted, [&](const ZpSymNode& s) {
        PrintNodeLine(s, program, "GetDLinesOfSource:", false);
        const ZpArray<ZpLineInf>* lines = program->GetDLinesOfSource(program->GetNNameStr(s.m_Id, true));
        if (Options().tagged) PrintLinesTagged(lines, s, program);
        else PrintLineTable(lines, program);
    });
}

void Events(ProbeProgram* program, int code) {
    const ZpNodeList* events = program->List(ProbeList::Events);
    ForEach(events, [&](const ZpSymNode& event) {
        if (code == PQ_EVENT_INSTANCES) {
            PrintNodeLine(event, program, "GetNEventInstances:", false);
            PrintNodeArray(program->List(ProbeList::EventInstances, event.m_Id), program);
        } else if (code == PQ_CALLER_FOR_EVENT) {
            PrintNodeLine(event, program, "GetNCallerForEvent:", false);
            PrintNodeArray(program->List(ProbeList::CallerForEvent, event.m_Id), program);
        } else if (code == PQ_EVENT_HANDLERS) {
            const ZpNodeList* own = program->List(ProbeList::EventHandlers, event.m_Id);
            if (own && !own->IsEmpty()) {
                PrintNodeLine(event, program, "GetNEventHandlersForNotInstans:", false);
                PrintNodeArray(own, program);
            }
            ForEach(program->List(ProbeList::EventInstances, event.m_Id), [&](const ZpSymNode& instance) {
                PrintNodeLine(instance, program, "GetNEventHandlers:", false);
                PrintNodeArray(program->List(ProbeList::EventHandlers, instance.m_Id), program);
            });
        } else {
            auto field = [&](const ZpSymNode& n) {
                PrintNodeLine(n, program, "GetFieldForEventInstances:", false);
                ZpSymNode out;
                bool ok = false;
                try {
                    ok = program->GetFieldForEventInstances(n.m_Id, out);
                } catch (const ZEPSymLibException&) {
                }
                if (ok) PrintNodeLine(out, program, nullptr, false);
                else Out(" ERR!! \n");
            };
            field(event);
            ForEach(program->List(ProbeList::EventInstances, event.m_Id), field);
        }
    });
}

void RunQuery(ProbeProgram* program, int code) {
    const ProbeOptions& o = Options();
    switch (code) {
        case PQ_PROGRAM_INF: PrintProgramInf(program); break;
        case PQ_SECTIONS: ListQuery(program, ProbeList::Sections, "GetNSections() [%lfs]\n", nullptr, false, false); break;
        case PQ_LABELS: ListQuery(program, ProbeList::Labels, "GetNLabels() [%lfs]\n", "GetNLabels() \n", true, false); break;
        case PQ_FUNCTIONS:
            ListQuery(program, ProbeList::Functions, "GetNFunctions() [%lfs]\n", "GetNFunctions() \n", true, true);
            break;
        case PQ_VARIABLES:
            ListQuery(program, ProbeList::Variables, "GetNVariables() [%lfs]\n", "GetNVariables() \n", true, false);
            break;
        case PQ_SOURCES:
            ListQuery(program, ProbeList::Sources, "GetDSources() [%lfs]\n", "GetDSources() \n", false, true);
            break;
        case PQ_SYMBOLS_IN_SOURCE:
            PerItem(program, ProbeList::Sources, "GetDSymbolsInSource:", ProbeList::SymbolsInSource);
            break;
        case PQ_LINES_OF_SOURCE: LinesOfSources(program); break;
        case PQ_RANGES_OF_SOURCE:
            ForEach(program->List(ProbeList::Sources), [&](const ZpSymNode& s) {
                PrintNodeLine(s, program, "GetDRangesOfSource:", false);
                PrintAddressRanges(program->GetDRangesOfSource(s.m_Id), program);
            });
            break;
        case PQ_FUNCTIONS_UNIQUE:
            ListQuery(program, ProbeList::FunctionsUnique, "GetNFunctionsNameIdUnique() [%lfs]\n", nullptr, true, true);
            break;
        case PQ_VARIABLES_UNIQUE:
            ListQuery(program, ProbeList::VariablesUnique, "GetNVariablesNameIdUnique() [%lfs]\n", nullptr, true, false);
            break;
        case PQ_VARIABLES_IN_FUNCTION:
            ForEach(program->List(ProbeList::FunctionsUnique), [&](const ZpSymNode& f) {
                if (f.size == 0 && (f.kind == ZK_FLA || f.kind == ZK_NLA)) return;
                PrintNodeLine(f, program, "GetDVariablesInFunction:", false);
                PrintNodeArray(program->List(ProbeList::VariablesInFunction, f.m_Id), program);
            });
            break;
        case PQ_PARAMETER_TYPES:
            ForEach(program->List(ProbeList::FunctionsUnique), [&](const ZpSymNode& f) {
                if (f.kind != ZK_FNC && f.kind != ZK_IFN) return;
                PrintNodeLine(f, program, "GetDParamtersTypesOfFunction:", false);
                PrintTypeIdList(program->GetDParamtersTypesOfFunction(f.m_Id), program);
            });
            break;
        case PQ_RANGES_OF_FUNCTION:
            ForEach(program->List(ProbeList::Functions), [&](const ZpSymNode& f) {
                PrintNodeLine(f, program, "GetIRangesOfFunction:", false);
                PrintAddressRanges(program->GetIRangesOfFunction(f.m_Id), program);
            });
            break;
        case PQ_INCFILES:
            ListQuery(program, ProbeList::Incfiles, "GetDIncfiles() [%lfs]\n", "GetDIncfiles() \n", false, false);
            break;
        case PQ_INCFILES_IN_SRC:
            PerItem(program, ProbeList::Sources, "GetDIncfilesInSrc:", ProbeList::IncfilesInSrc);
            break;
        case PQ_CLASSES:
            ListQuery(program, ProbeList::Classes, "GetDClasses() [%lfs]\n", "GetDClasses() \n", false, false);
            break;
        case PQ_MEMBERS: PerItem(program, ProbeList::Classes, "GetDMembers:", ProbeList::Members); break;
        case PQ_BASE_CLASSES: PerItem(program, ProbeList::Classes, "GetDBaseClasses:", ProbeList::BaseClasses); break;
        case PQ_DERIVED_CLASSES:
            PerItem(program, ProbeList::Classes, "GetDDerivedClasses:", ProbeList::DerivedClasses);
            break;
        case PQ_CLASS_RELATIONS: {
            NoteClock();
            const ZpArray<Zp_ClassRelation>* r = program->GetDClassRelationInf();
            Out("GetDClassRelationInf() [%lfs]\n", SecondsSinceNoted());
            PrintRelatedNodes(r, program);
            break;
        }
        case PQ_CALL_INF: {
            NoteClock();
            const ZpArray<Zp_CallInf>* calls = program->GetNCallInf();
            TimedLine("GetNCallInf() [%lfs]\n", "GetNCallInf() \n");
            PrintCallInfoTable(calls, program);
            ProbeProgram* build1 = RunState().comparison;
            if (build1 && !o.outdir.empty()) {
                const ZpArray<Zp_CallInf>* calls1 = build1->GetNCallInf();
                TimedLine("GetNCallInf() [%lfs]\n", "GetNCallInf() \n");
                PrintCallInfoTable(calls1, build1);
            }
            break;
        }
        case PQ_FUNCTIONS_BE_CALLED:
            SymbolOrAll(program, code, ProbeList::Functions, "GetCFunctionsBeCalled:", ProbeList::FunctionsBeCalled);
            break;
        case PQ_FUNCTIONS_TO_CALL:
            SymbolOrAll(program, code, ProbeList::Functions, "GetCFunctionsToCall:", ProbeList::FunctionsToCall);
            break;
        case PQ_VARIABLES_USED:
            SymbolOrAll(program, code, ProbeList::Functions, "GetCVariablesBeUsedInFunction:",
                        ProbeList::VariablesUsedInFunction);
            break;
        case PQ_NODES_RELATED:
            SymbolOrAll(program, code, ProbeList::Functions, "GetCNodesRelatedToFunctions:",
                        ProbeList::NodesRelatedToFunctions);
            break;
        case PQ_FUNCTIONS_USING_VARIABLE:
            SymbolOrAll(program, code, ProbeList::Variables, "GetCFunctionsUsesTheVariable:",
                        ProbeList::FunctionsUsingVariable);
            break;
        case PQ_SYMBOLS_IN_SOURCE_UNIQUE:
            PerItem(program, ProbeList::Sources, "GetDSymbolsInSourceNameIdUnique:", ProbeList::SymbolsInSourceUnique);
            break;
        case PQ_DISASSEMBLE_FUNCTIONS:
            Out("%S:\n\n\n", o.objectFile8);
            PrintFunctionDisassembly(program, true);
            break;
        case PQ_DISASSEMBLE: {
            Out("%S:\n\n\n", o.objectFile8);
            // Refused rather than decoding at the "no address" marker.
            if (o.address == kProbeNoAddress) {
                Out("Error: The -pX option needs an address given with -0x\n");
                break;
            }
            Zp_Addr address{o.address, 0};
            unsigned count = 64;
            ZpArray<Zp_Dasm> lines;
            program->DisAssemble(address, count, lines, true);
            PrintDisasmLines(&lines, program, &address);
            break;
        }
        case PQ_KINDS:
            if (!(o.queryFlags & 1)) PrintNodeKinds(program);
            break;
        case PQ_VARIABLE_MEMBERS: break;
        case PQ_LINE:
            AddressQuery(program, code, false, o.range, [&](uint64_t a, bool ranges) {
                const char* file = nullptr;
                uint64_t fileId = 0;
                int32_t line = 0;
                int r;
                try {
                    r = program->GetDLine(a, file, fileId, line, ranges);
                } catch (const ZEPSymLibException& e) {
                    r = LibraryCode(e);
                }
                if (r == 0) Out("GetDLine(%08I64x): %S\t%d\tFlNmId=%016I64x\n", a, file, line, fileId);
                else Out("GetDLine(%08I64x):\tErrNo %d\n", a, r);
            });
            break;
        case PQ_SYM_NAME:
            AddressQuery(program, code, o.range, o.range, [&](uint64_t a, bool ranges) {
                const char* name = nullptr;
                bool ok = false;
                try {
                    ok = program->GetNSymName(a, name, ranges);
                } catch (const ZEPSymLibException&) {
                }
                if (ok) Out("GetNSymName(%08I64x): %S\n", a, name);
                else Out("GetNSymName(%08I64x): Error\n", a);
            });
            break;
        case PQ_SYMBOL_NODE:
            AddressQuery(program, code, o.range, o.range, [&](uint64_t a, bool ranges) {
                ZpSymNode node;
                bool ok = false;
                try {
                    ok = program->GetNSymbolNode(a, node, ranges);
                } catch (const ZEPSymLibException&) {
                }
                if (ok) {
                    Out("GetNSymbolNode(%08I64x)\n", a);
                    PrintNodeLine(node, program, nullptr, false);
                } else {
                    Out("GetNSymbolNode(%08I64x):\tError\n", a);
                }
            });
            break;
        case PQ_SRC_NAME:
            AddressQuery(program, code, false, o.range, [&](uint64_t a, bool) {
                const char* name = nullptr;
                int r;
                try {
                    r = program->GetDSrcName(a, name);
                } catch (const ZEPSymLibException& e) {
                    r = LibraryCode(e);
                }
                if (r == 0) Out("GetDSrcName(%08I64x): %S\n", a, name);
                else Out("GetDSrcName(%08I64x):\tErrNo %d\n", a, r);
            });
            break;
        case PQ_LOC_IN_FUNC: {
            std::vector<uint64_t> addresses;
            if (o.address != kProbeNoAddress) addresses.push_back(o.address);
            std::vector<uint64_t> ofLine;
            if (QueryAddressesOfLine(program, o.lineText, ofLine, false))
                addresses.insert(addresses.end(), ofLine.begin(), ofLine.end());
            for (uint64_t a : addresses) {
                std::string first, second;
                bool ok = false;
                try {
                    ok = program->GetDStrOfLocInFunc(a, first, second);
                } catch (const ZEPSymLibException&) {
                }
                if (ok) Out("GetDStrOfLocInFunc(%08I64x): %S\t%S\n", a, first, second);
                else Out("GetDStrOfLocInFunc(%08I64x):\tError\n", a);
            }
            break;
        }
        case PQ_SRC_INFO:
            ForEach(program->List(ProbeList::Sources), [&](const ZpSymNode& s) {
                PrintNodeLine(s, program, "GetDSrcInfo:", false);
                ZpRangeInf range;
                unsigned first = 0, last = 0;
                const char* name = program->GetNNameStr(s.m_Id, true);
                if (program->GetDSrcInfo(name, range, first, last) == 0)
                    Out(" AdrRange=%08I64x-%08I64x Sline=%d Eline=%d\n", range.low, range.high, first, last);
            });
            break;
        case PQ_ADDRESS: {
            uint64_t address = 0;
            int r;
            try {
                r = program->GetDAddress(o.lineFile.c_str(), o.lineNumber, address);
            } catch (const ZEPSymLibException& e) {
                r = LibraryCode(e);
            }
            if (r == 0) Out("GetDAddress(%d:%S):\tadr=%016I64x\n", o.lineNumber, o.lineFile, address);
            else Out("GetDAddress(%d:%S): ErrNo %d\n", o.lineNumber, o.lineFile, r);
            break;
        }
        case PQ_ADDRS_OF_LINE: {
            std::vector<uint64_t> addresses;
            QueryAddressesOfLine(program, o.lineText, addresses, true);
            break;
        }
        case PQ_SYM_NODE_BY_PATH: {
            ZpSymNode node;
            if (QuerySymbolNodeByPath(program, code, node)) PrintNodeLine(node, program, nullptr, false);
            break;
        }
        case PQ_SRC_NAME_FROM_FILE: {
            NoteClock();
            const char* name = nullptr;
            bool ok = false;
            try {
                ok = program->GetDSrcNameFromFileName(o.fileName.c_str(), name);
            } catch (const ZEPSymLibException&) {
            }
            if (ok) Out("GetDSrcNameFromFileName(%S)[%lfs]: %S\n", o.fileName, SecondsSinceNoted(), name);
            else Out("GetDSrcNameFromFileName(%S)[%lfs]: Error \n", o.fileName, SecondsSinceNoted());
            break;
        }
        case PQ_COMPARE:
            if (!RunState().comparison) Out("Error: The -pP option requires specification of the -org option\n");
            CompareFunctionPairs(program);
            break;
        case PQ_VENEERS:
            ForEach(program->List(ProbeList::Veneers), [&](const ZpSymNode& v) {
                bool ok = false;
                try {
                    ok = program->CheckVeneerFunction(v.m_Id);
                } catch (const ZEPSymLibException&) {
                }
                PrintNodeLine(v, program, ok ? "Veneer:" : "Error Veneer:", false);
            });
            break;
        case PQ_PARENTS:
            Out("check GetParentNodeId: \n");
            CheckNodeTree(program->List(ProbeList::FunctionsUnique), program);
            CheckNodeTree(program->List(ProbeList::VariablesUnique), program);
            break;
        case PQ_EVENTS:
            ListQuery(program, ProbeList::Events, "GetNEvents() [%lfs]\n", "GetNEvents() \n", false, true, nullptr);
            break;
        case PQ_EVENT_INSTANCES:
        case PQ_EVENT_HANDLERS:
        case PQ_CALLER_FOR_EVENT:
        case PQ_FIELD_FOR_EVENT: Events(program, code); break;
        default: break;
    }
}

}  // namespace

ProbeRunState& RunState() {
    static ProbeRunState s;
    return s;
}

void NoteClock() { RunState().start = Clock::now(); }

double SecondsSinceNoted() {
    if (Options().maskTime) return 0.0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - RunState().start).count();
    return static_cast<double>(ms) / 1000.0;
}

void SortNodesByAddress(ZpNodeList& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const ZpSymNode& a, const ZpSymNode& b) {
        return a.address != b.address ? a.address < b.address : a.size < b.size;
    });
}

void RunQueryList(ProbeProgram* program) {
    if (Options().grepTest) RunGrepFileStateTest(program);
    for (int code : Options().queries) RunQuery(program, code);
}

bool QuerySymbolNodeByPath(ProbeProgram* program, int code, ZpSymNode& out) {
    const std::string& text = Options().symPath;
    if (text.empty()) return false;
    std::string source, function, symbol;
    const int parts = SplitSymbolPath(text, source, function, symbol);
    if (parts <= 0) {
        Out("Error \"%S\" can not be divided into source|function|symbol names\n", text);
        return false;
    }
    NoteClock();
    bool found;
    if (parts == 1) found = program->GetDSymbolNode(symbol.c_str(), nullptr, nullptr, out, false);
    else if (parts == 2)
        found = program->GetDSymbolNode(symbol.c_str(), source.empty() ? nullptr : source.c_str(),
                                        function.empty() ? nullptr : function.c_str(), out, true);
    else found = program->GetDSymbolNode(symbol.c_str(), source.c_str(), function.c_str(), out, false);
    if (code == PQ_SYM_NODE_BY_PATH) Out("GetDSymbolNode() [%lfs]\n", SecondsSinceNoted());
    if (!found) Out("Error \"%S\" not found\n", text);
    return found;
}

bool QueryAddressesOfLine(ProbeProgram* program, const std::string& text, std::vector<uint64_t>& out, bool print) {
    if (text.empty()) return false;
    std::string file;
    const int32_t line = SplitLineAndFile(text, file);
    if (line == 0) {
        Out("Error -line \"%S\" can not be divided into line number|file name\n", text);
        return false;
    }
    if (!program->GetDAddrsOfFileLine(file.c_str(), line, out)) {
        Out("GetDAddrsOfFileLine(%S): Error\n", text);
        return false;
    }
    if (print) {
        Out("GetDAddrsOfFileLine(%S):\n", text);
        PrintAddressList(out);
    }
    return true;
}
