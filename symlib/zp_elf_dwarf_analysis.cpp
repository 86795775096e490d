// The ELF reader's analysis driver: the fresh symbol steps (or the saved
// database), the common steps every analysis ends with, and the rebuilding
// of the node arrays after the display flags change.
#include <cstdio>

#include "logging/log.h"
#include "zp_name_maps.h"
#include "zp_error.h"
#include "zp_elf_dwarf.h"
#include "zp_kind.h"

namespace {

// Kind of a variable or member whose type is a class of the given kind;
// the variable's own kind where the table has no row.
uint8_t KindByClassType(uint8_t kind, uint8_t classKind) {
    struct Row {
        uint8_t kind, cls, str, uni, clsOrStr;
    };
    static constexpr Row kRows[] = {
        {ZK_MBN, ZK_MCL, ZK_MST, ZK_MUN, ZK_MCS},   {ZK_GVR, ZK_GCL, ZK_GST, ZK_GUN, ZK_GCS},
        {ZK_SVR, ZK_SCL, ZK_SST, ZK_SUN, ZK_SCS},   {ZK_UGV, ZK_UGC, ZK_UGT, ZK_UGU, ZK_UGCS},
        {ZK_USV, ZK_USC, ZK_USS, ZK_USU, ZK_USCS},
    };
    for (const Row& r : kRows) {
        if (r.kind != kind) continue;
        switch (classKind) {
            case ZK_CLS: return r.cls;
            case ZK_STR: return r.str;
            case ZK_UNI: return r.uni;
            case ZK_CST: return r.clsOrStr;
            default: return kind;
        }
    }
    return kind;
}

// Members: 11 unless the class kind is one the rule names.
uint8_t MemberKindByClassType(uint8_t classKind) {
    if (classKind >= ZK_CLS && classKind <= ZK_UNI) return static_cast<uint8_t>(classKind + 39);
    if (classKind == ZK_CST) return ZK_MCS;
    return ZK_MBN;
}

bool IsLabelKindByte(uint8_t k) { return (k >= 16 && k <= 18) || (k >= 25 && k <= 27); }

// The full function and variable lists are copies made before the detected
// and class-type kinds are decided; they take the node maps' final kinds so
// that a node reads the same through its list and through its id.
void TakeFinalKinds(CZpElfDwarf& r) {
    for (ZpNodeList* list : {&r.m_lists[ZL_FNC], &r.m_lists[ZL_VAR]}) {
        for (ZpSymNode& n : *list) {
            const ZpNodeMap* map = r.GetNodeMapOfId(n.m_Id);
            if (!map) continue;
            auto it = map->find(n.m_Id);
            if (it != map->end()) n.kind = it->second.kind;
        }
    }
}

}  // namespace

void CZpElfDwarf::StartAnalysis(bool useDatabase) {
    // Without a database the call step lists the code whatever happens.
    MakeMpuClass(!useDatabase);
    if (!m_file || !m_mpu) ZP_SYM_RAISE(-3000);
    // Only the comparison build pairs its paths with the first build's.
    if (!m_srcBuild) InstallSourcePathMatching(m_pathCaseMode);
    if (!(useDatabase && LoadSavedDatabase())) {
        WriteLog("[SYM] StartAnalysis_Once");
        m_savedCallRecords.reset();
        MakeSecSymNode();
        CheckDwarfSections(0);
        ReadSymtabSection();
        MakeSymbolNodes();
        NameClonesAsTheSymbolTable();
        if (m_programInf.DebugInf) setAddrRangeToSourceInf();
        WriteLog("[SYM] MakeAddrSymIdBiMap");
        MakeAddrSymIdBiMap();
        ResolveClassAliases();
        SetEntryDataChanged(true);
        // The line tables of the symbols are made: the line section is read
        // again if a later query needs it, not held through the code analysis.
        ReleaseLineImage();
        // The entry sections are the file's pages: the code analysis and the
        // later queries fault in only what they read again.
        m_file->DropMappedPages();
    }
    StartAnalysis_Common();
}

void CZpElfDwarf::StartAnalysis_Common() {
    WriteLog("[SYM] StartAnalysis_Common");
    MakeClassRelationInf();

    WriteLog("[SYM] setProgramInf");
    MakeFormatText(m_programInf.FORMAT);
    switch (m_hdr.type) {
        case 2: m_programInf.eFileType = 1; break;
        case 1: m_programInf.eFileType = 2; break;
        case 3: m_programInf.eFileType = 3; break;
        default: m_programInf.eFileType = 4; break;
    }
    m_programInf.Is64Addr = m_hdr.ident[4] != 1;
    m_programInf.IsBigEndian = m_hdr.ident[5] == 2;
    const char* cpu = m_mpu ? m_mpu->GetCpuName() : nullptr;
    m_programInf.MpuName = cpu ? cpu : "";
    m_programInf.COMPILER = m_producerText;

    if (m_tasking && !ZpNotDemangledNameSet().empty()) {
        for (auto& [id, n] : SymNodes()) {
            if (!ZpNotDemangledNameSet().count(n.nameId & kZpPlainIdMask)) continue;
            if (n.kind == ZK_FNC) n.kind = ZK_FNC_ND;
            else if (n.kind == ZK_IFN) n.kind = ZK_IFN_ND;
        }
    }

    WriteLog("[SYM] GetNFunctionsNameIdUnique");
    ZpNodeList* functions = nullptr;
    GetNFunctionsNameIdUnique(functions, true);
    WriteLog("[SYM] GetNVariablesNameIdUnique");
    ZpNodeList* variables = nullptr;
    GetNVariablesNameIdUnique(variables, true);
    MakeSameAdrGroupNodes(*functions, false);

    auto pointAddressesAtGroups = [this] {
        if (!m_addrSym) return;
        for (const auto& [address, parent] : m_groups.byAddress) {
            auto it = m_addrSym->left.find(address);
            if (it == m_addrSym->left.end()) continue;
            m_addrSym->left.erase(it);
            m_addrSym->insert(ZpAddrSymBiMap::value_type(address, parent->group.m_Id, parent->group.nameId));
        }
    };
    pointAddressesAtGroups();

    WriteLog("[SYM] GetNCallInf");
    ZpArray<Zp_CallInf>* calls = nullptr;
    // A loaded database brings the call step's results; the analyser runs
    // when a query first needs its records.
    const std::unique_ptr<ZpLoadedCallStep> loaded = std::move(m_loadedCallStep);
    if (loaded)
        calls = &loaded->relations;
    else {
        GetNCallInf(calls, true);
        if (m_mpu) m_mpu->OpenAnalysisDone();
    }
    // The analysers read the entries again for the inlined calls.
    if (m_file) m_file->DropMappedPages();

    // The program information shows what the entries and the call step met.
    if (m_dsym.inlinePresent) m_programInf.InlineInf = true;
    if (m_programInf.InlineInf) {
        SetInlineKinds(m_lists[ZL_FNC]);
        SetInlineKinds(m_lists[ZL_FNC_UNIQUE]);
    }

    WriteLog("[SYM] ModifyDetectedNode");
    ModifyDetectedNode(this, false, calls, true);

    if (m_programInf.DebugInf) {
        WriteLog("[SYM] set FileNo to SrouceNode");
        ZpNodeList* sources = nullptr;
        GetDSources(sources, true);
        ZpNodeList* includes = nullptr;
        GetDIncfiles(includes, true);
        for (ZpNodeList* list : {sources, includes}) {
            if (!list) continue;
            for (ZpSymNode& n : *list) {
                const char* path = PathText(n.nameId);
                auto it = path ? ZpSourceNumberMap().find(path) : ZpSourceNumberMap().end();
                if (it == ZpSourceNumberMap().end()) {
                    if (m_trace & 1)
                        std::printf("MISS fileNo for %llx %s\n", static_cast<unsigned long long>(n.m_Id),
                                    path ? path : "");
                    continue;
                }
                n.address = it->second;
                SymNodes()[n.m_Id] = n;
                if (n.kind == ZK_INC) (*m_nodeMaps[2])[n.m_Id] = n;
            }
        }
    }

    m_refMap.clear();
    for (const auto& [declId, defId] : m_dsym.staticMemberDefs) {
        m_refMap.emplace(declId, defId);
        auto decl = SymNodes().find(declId);
        if (decl == SymNodes().end()) continue;
        auto def = SymNodes().find(defId);
        decl->second.address = def == SymNodes().end() ? 0 : def->second.address;
        decl->second.flags |= kZpFlagStatic;
    }

    for (ZpSymNode& v : m_lists[ZL_VAR_UNIQUE]) {
        if (!(v.flags & kZpFlagClassType)) continue;
        ZpSymNode cls;
        if (!GetClassNodeOfType(v.m_Id, cls)) continue;
        v.kind = KindByClassType(v.kind, cls.kind);
        auto it = SymNodes().find(v.m_Id);
        if (it != SymNodes().end()) it->second.kind = v.kind;
    }

    auto retypeMember = [this](ZpSymNode& m) {
        if (m.kind != ZK_MBN || !(m.flags & kZpFlagClassType)) return false;
        ZpSymNode cls;
        if (!GetClassNodeOfType(m.m_Id, cls)) return false;
        m.kind = MemberKindByClassType(cls.kind);
        auto it = SymNodes().find(m.m_Id);
        if (it != SymNodes().end()) it->second.kind = m.kind;
        return true;
    };
    ZpNodeList* classes = nullptr;
    GetDClasses(classes, true);
    if (classes) {
        for (const ZpSymNode& c : *classes) {
            ZpNodeList* members = nullptr;
            GetDMembers(c.m_Id, members);
            if (!members) continue;
            for (ZpSymNode& m : *members) retypeMember(m);
        }
    }
    for (const auto& [id, parent] : m_classParent) {
        auto it = SymNodes().find(id);
        if (it == SymNodes().end()) continue;
        ZpSymNode m = it->second;
        retypeMember(m);
    }

    TakeFinalKinds(*this);

    if (loaded)
        m_varAccessMap = std::move(loaded->access);
    else
        MakeVarAccessMap();
    // The open's last reader of the records was the access map.
    if (!loaded && m_mpu && m_packCallRecords) m_mpu->PackCallInf();
}

void CZpElfDwarf::SetInlineKinds(ZpNodeList& nodes) {
    auto declaredInline = [this](uint64_t id) {
        auto it = m_fncInfMap.find(id);
        return it != m_fncInfMap.end() && it->second->inlineKind == 3;
    };
    auto change = [](ZpSymNode& n) {
        if (n.kind == ZK_FNC) n.kind = ZK_IFN;
        else if (n.kind == ZK_FNC_ND) n.kind = ZK_IFN_ND;
    };
    for (ZpSymNode& n : nodes) {
        if (!IsFunctionSymbolKind(n.kind) || IsLabelKindByte(n.kind) || !declaredInline(n.m_Id)) continue;
        change(n);
        auto it = SymNodes().find(n.m_Id);
        if (it != SymNodes().end()) it->second.kind = n.kind;
    }
    for (auto& [address, parent] : m_groups.byAddress)
        for (ZpSymNode& m : *parent->members)
            if (IsFunctionSymbolKind(m.kind) && !IsLabelKindByte(m.kind) && declaredInline(m.m_Id)) change(m);
}

void CZpElfDwarf::RemakeNodeArrays() {
    ZpNodeList* list = nullptr;
    m_lists[ZL_FNC].RemoveAll();
    GetNFunctions(list, true);
    m_lists[ZL_FNC_UNIQUE].RemoveAll();
    ZpNodeList* functions = nullptr;
    GetNFunctionsNameIdUnique(functions, true);
    MakeSameAdrGroupNodes(*functions, false);

    m_lists[ZL_VAR].RemoveAll();
    GetNVariables(list, true);
    m_lists[ZL_VAR_UNIQUE].RemoveAll();
    GetNVariablesNameIdUnique(list, true);

    if (m_addrSym) {
        for (const auto& [address, parent] : m_groups.byAddress) {
            auto it = m_addrSym->left.find(address);
            if (it == m_addrSym->left.end()) continue;
            const uint64_t nameId = it->info;
            m_addrSym->left.erase(it);
            m_addrSym->insert(ZpAddrSymBiMap::value_type(address, parent->group.m_Id, nameId));
        }
    }

    if (m_mpu) {
        m_savedCallRecords.reset();
        m_mpu->FreeCallInf();
        ZpArray<Zp_CallInf>* calls = nullptr;
        GetNCallInf(calls, true);
        ModifyDetectedNode(this, true, calls, true);
        m_lists[ZL_LAB].RemoveAll();
        GetNLabels(list, true);
        TakeFinalKinds(*this);
    }

    if (m_srcpMap)
        for (const auto& [id, src] : m_srcpMap->ById()) {
            src->symbolsInSource.reset();
            makeSymbolsInSource(src.get());
        }

    if (m_grepIdsSet) {
        const std::vector<uint64_t> ids = m_grepIds;
        SetGrepFileIdArray(ids);
    }

    MakeVarAccessMap();
}

void CZpElfDwarf::GetNFunctionsNameIdUnique(ZpNodeList*& out, bool all) {
    if (!m_nodeMaps[0] || !m_nodeMaps[1]) ZP_SYM_RAISE(-3000);
    if (!all) {
        out = &m_narrowedLists[ZL_FNC_UNIQUE];
        return;
    }
    ZpNodeList& unique = m_lists[ZL_FNC_UNIQUE];
    if (unique.IsEmpty()) {
        ZpNodeList* functions = nullptr;
        GetNFunctions(functions, true);
        if (functions) MakeNameIdUniqueList(*functions, unique, m_notUniqueFuncNames.get());
    }
    out = &unique;
}
