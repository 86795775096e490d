// The CLI model's files in the symbol database folder: framework maps and
// arrays, Boost archives with counts bounded by their bytes, and the source
// table with one folder per document token's low byte.
#include "cil/cli_cache.h"

#include "cil/cli_image.h"
#include "cil/cli_tables.h"

#include "logging/log.h"
#include "zp_obj_module_format.h"
#include "zp_omf_database.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace CSharp {

namespace {

constexpr const char* kLoadError = "[SymEntry] CLI::LoadEntryData() Deserialize error strFile=";
constexpr size_t kCallRecordBytes = 64;

using platform::ArchiveReader;
using platform::ArchiveWriter;

template <class V>
void PutValue(ArchiveWriter& w, V v) {
    if constexpr (sizeof(V) == 4) w.U32(static_cast<uint32_t>(v));
    else w.U64(static_cast<uint64_t>(v));
}

template <class V>
V GetValue(ArchiveReader& r) {
    if constexpr (sizeof(V) == 4) return static_cast<V>(r.U32());
    else return static_cast<V>(r.U64());
}

// A framework map file: the count, then key and value in their widths.
template <class Map>
void SaveFrameworkMap(const std::string& path, const Map& map) {
    ArchiveWriter w;
    w.WriteCount(map.size());
    for (const auto& [k, v] : map) {
        PutValue(w, k);
        PutValue(w, v);
    }
    zpdb::WriteArchiveFile(path, w);
}

template <class Map>
void LoadFrameworkMap(const std::string& path, Map& out) {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    std::string bytes;
    if (!platform::LoadFileBytes(path, bytes)) zpdb::LoadError(kLoadError, path);
    ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(sizeof(K) + sizeof(V));
    Map map;
    for (uint64_t i = 0; i < n; ++i) {
        const K k = GetValue<K>(r);
        map[k] = GetValue<V>(r);
    }
    out.swap(map);
}

// A Boost file whose archive or framework errors become the load error.
template <class F>
void ReadBoost(const std::string& path, F&& body) {
    try {
        zpdb::BoostIn in(path);
        body(in);
    } catch (const boost::archive::archive_exception&) {
        zpdb::LoadError(kLoadError, path);
    } catch (const platform::ArchiveException&) {
        zpdb::LoadError(kLoadError, path);
    }
}

using TokenLists = std::unordered_map<uint32_t, std::vector<uint32_t>>;

void PutLineVector(zpdb::BoostOut& out, const std::vector<lineInf>& lines) {
    out.Count(lines.size());
    for (const lineInf& l : lines) {
        out.Put(l.address);
        out.Put(l.line);
        out.Put(l.column);
    }
}

std::vector<lineInf> GetLineVector(zpdb::BoostIn& in) {
    std::vector<lineInf> lines(in.Count(12));
    for (lineInf& l : lines) {
        l.address = in.Get<uint32_t>();
        l.line = in.Get<int32_t>();
        l.column = in.Get<int32_t>();
    }
    return lines;
}

void MakeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path, ec))
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
}

}  // namespace

std::string KeySubfolder(const std::string& mapFolder, uint64_t key) {
    return mapFolder + std::to_string(key & 0xFF) + "/";
}

std::string KeyText(uint64_t key) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIx64, key);
    return buf;
}

void SaveTokenListMap(const std::string& path, const TokenLists& map) {
    zpdb::BoostOut out(path);
    out.Count(map.size());
    for (const auto& [k, list] : map) {
        out.Put(k);
        out.Count(list.size());
        for (uint32_t v : list) out.Put(v);
    }
    out.Close();
}

void LoadTokenListMap(const std::string& path, TokenLists& out) {
    TokenLists map;
    ReadBoost(path, [&](zpdb::BoostIn& in) {
        const uint64_t n = in.Count(12);
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t k = in.Get<uint32_t>();
            std::vector<uint32_t> list(in.Count(4));
            for (uint32_t& v : list) v = in.Get<uint32_t>();
            map[k] = std::move(list);
        }
    });
    out.swap(map);
}

void SaveSrcInfTable(const std::string& folder, const std::string& tableFile, const SrcFlNameMap& table) {
    for (const auto& e : table.left) {
        const std::string sub = KeySubfolder(folder, e.first);
        MakeFolder(sub);
        const std::string base = sub + "SrcToken_" + KeyText(e.first);
        {
            zpdb::BoostOut out(base);
            out.Put(e.info ? e.info->pathId : uint64_t{0});
            out.Close();
        }
        zpdb::BoostOut lines(base + "_lines");
        PutLineVector(lines, e.info ? e.info->lines : std::vector<lineInf>{});
        lines.Close();
    }
    zpdb::BoostOut out(tableFile);
    out.Count(table.size());
    for (const auto& e : table.left) {
        out.Put(e.first);
        out.Text(e.second);
        out.Put(e.info ? e.info->pathId : uint64_t{0});
    }
    out.Close();
}

void LoadSrcInfTable(const std::string& folder, const std::string& tableFile, SrcFlNameMap& out) {
    SrcFlNameMap table;
    ReadBoost(tableFile, [&](zpdb::BoostIn& in) {
        const uint64_t n = in.Count(4 + 8 + 8);
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t token = in.Get<uint32_t>();
            std::string name = in.Text();
            auto info = std::make_shared<SrcInf>();
            info->pathId = in.Get<uint64_t>();
            // Tokens and names are each unique in a saved table.
            if (!table.insert(SrcFlNameMap::value_type(token, name, info)).second)
                throw platform::ArchiveException(platform::ArchiveException::kBadCount);
        }
    });
    for (auto it = table.left.begin(); it != table.left.end(); ++it) {
        const std::string base = KeySubfolder(folder, it->first) + "SrcToken_" + KeyText(it->first);
        auto info = std::make_shared<SrcInf>();
        ReadBoost(base, [&](zpdb::BoostIn& in) { info->pathId = in.Get<uint64_t>(); });
        ReadBoost(base + "_lines", [&](zpdb::BoostIn& in) { info->lines = GetLineVector(in); });
        it->info = info;
    }
    out.swap(table);
}

void CLI::SerializeTokenSrcFlNameMap(const std::string& folder, bool save) {
    const std::string sub = folder + "CliTokenSrcFlNameMap/";
    if (save) {
        MakeFolder(sub);
        SaveSrcInfTable(sub, sub + "SrcInf", CliTokenSrcFlNameMap);
    } else {
        LoadSrcInfTable(sub, sub + "SrcInf", CliTokenSrcFlNameMap);
    }
}

void CLI::SaveEntryData(const std::string& folder) {
    WriteLog("[SymEntry] CLI::SaveEntryData Start");
    {
        zpdb::BoostOut out(folder + "CliMaxNameSpaceRefId");
        out.Put(CliMaxNameSpaceRefId);
        out.Close();
    }
    SaveFrameworkMap(folder + "CliTokenZpSymNodeMap", CliTokenZpSymNodeMap);
    SaveFrameworkMap(folder + "CliParentMap", CliParentMap);
    SaveFrameworkMap(folder + "CliRefParentMap", CliRefParentMap);
    SaveFrameworkMap(folder + "CliResolutionScopeMap", CliResolutionScopeMap);
    SaveFrameworkMap(folder + "CliInstansGenericMMap", CliInstansGenericMMap);
    SaveFrameworkMap(folder + "CliImplMethodMap", CliImplMethodMap);
    SaveFrameworkMap(folder + "CliEventInstansFieldMap", CliEventInstansFieldMap);
    SaveFrameworkMap(folder + "CliuNameIdTokenMap", CliuNameIdTokenMap);
    SaveTokenListMap(folder + "CliDerivedClessBaseClassMap", CliDerivedClessBaseClassMap);
    SaveTokenListMap(folder + "CliClassMemberMap", CliClassMemberMap);
    {
        zpdb::BoostOut out(folder + "CliInstansGenericClassMap");
        out.Count(CliInstansGenericClassMap.size());
        for (const GenericClassInstance& g : CliInstansGenericClassMap) {
            out.Put(g.instance);
            out.Put(g.generic);
            out.Put(static_cast<int32_t>(g.existing ? 1 : 0));
        }
        out.Close();
    }
    SaveTokenListMap(folder + "CliEventCallerMethodMap", CliEventCallerMethodMap);
    SaveTokenListMap(folder + "CliEventAddedMethodMap", CliEventAddedMethodMap);
    SaveTokenListMap(folder + "CliMethodSemanticsMap", CliMethodSemanticsMap);
    {
        zpdb::BoostOut out(folder + "CliEventEventInstansMap");
        out.Count(CliEventEventInstansMap.byMethod.size());
        for (const auto& [method, e] : CliEventEventInstansMap.byMethod) {
            out.Put(e.method);
            out.Put(e.association);
            out.Put(e.semantics);
        }
        out.Close();
    }
    {
        zpdb::BoostOut out(folder + "CliEventFieldBimap");
        out.Count(CliEventFieldByEvent.size());
        for (const auto& [event, field] : CliEventFieldByEvent) {
            out.Put(event);
            out.Put(field);
        }
        out.Close();
    }
    SerializeTokenSrcFlNameMap(folder, true);
    {
        zpdb::BoostOut out(folder + "CliRangeAry");
        out.Count(CliRangeAry.size());
        for (const RangeInf& r : CliRangeAry) {
            out.Put(r.start);
            out.Put(r.length);
            out.Put(r.token);
            out.Put(r.pathId);
        }
        out.Close();
    }
    {
        ArchiveWriter w;
        const ZpArray<Zp_CallInf> none;
        const ZpArray<Zp_CallInf>& calls = CliCallinfAry ? *CliCallinfAry : none;
        w.WriteCount(static_cast<uint64_t>(calls.GetSize()));
        for (const Zp_CallInf& c : calls) {
            w.U32(c.kind);
            w.U32(0);
            w.U64(c.from.address);
            w.U64(static_cast<uint32_t>(c.from.space));
            w.U64(c.fromNode);
            w.U64(c.to.address);
            w.U64(static_cast<uint32_t>(c.to.space));
            w.U64(c.toNode);
            w.U32(c.stackDepth);
            w.U32(c.filterMark);
        }
        zpdb::WriteArchiveFile(folder + "CliCallinfAry", w);
    }
    SaveFrameworkMap(folder + "ClicIdIdxMap", ClicIdIdxMap);
    WriteLog("[SymEntry] CLI::SaveEntryData End");
}

void CLI::LoadEntryData(const std::string& folder) {
    WriteLog("[SymEntry] CLI::LoadEntryData Start");
    ReadBoost(folder + "CliMaxNameSpaceRefId", [&](zpdb::BoostIn& in) { CliMaxNameSpaceRefId = in.Get<uint32_t>(); });
    LoadFrameworkMap(folder + "CliTokenZpSymNodeMap", CliTokenZpSymNodeMap);
    LoadFrameworkMap(folder + "CliParentMap", CliParentMap);
    LoadFrameworkMap(folder + "CliRefParentMap", CliRefParentMap);
    LoadFrameworkMap(folder + "CliResolutionScopeMap", CliResolutionScopeMap);
    LoadFrameworkMap(folder + "CliInstansGenericMMap", CliInstansGenericMMap);
    LoadFrameworkMap(folder + "CliImplMethodMap", CliImplMethodMap);
    LoadFrameworkMap(folder + "CliEventInstansFieldMap", CliEventInstansFieldMap);
    LoadFrameworkMap(folder + "CliuNameIdTokenMap", CliuNameIdTokenMap);
    LoadTokenListMap(folder + "CliDerivedClessBaseClassMap", CliDerivedClessBaseClassMap);
    LoadTokenListMap(folder + "CliClassMemberMap", CliClassMemberMap);
    ReadBoost(folder + "CliInstansGenericClassMap", [&](zpdb::BoostIn& in) {
        std::vector<GenericClassInstance> list(in.Count(12));
        std::unordered_map<uint32_t, size_t> index;
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].instance = in.Get<uint32_t>();
            list[i].generic = in.Get<uint32_t>();
            list[i].existing = in.Get<int32_t>() != 0;
            index.emplace(list[i].instance, i);
        }
        CliInstansGenericClassMap.swap(list);
        m_GenericClassIndex.swap(index);
    });
    LoadTokenListMap(folder + "CliEventCallerMethodMap", CliEventCallerMethodMap);
    LoadTokenListMap(folder + "CliEventAddedMethodMap", CliEventAddedMethodMap);
    LoadTokenListMap(folder + "CliMethodSemanticsMap", CliMethodSemanticsMap);
    ReadBoost(folder + "CliEventEventInstansMap", [&](zpdb::BoostIn& in) {
        EventInstansMap map;
        const uint64_t n = in.Count(9);
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t method = in.Get<uint32_t>();
            const uint32_t association = in.Get<uint32_t>();
            map.Insert(method, association, in.Get<uint8_t>());
        }
        CliEventEventInstansMap = std::move(map);
    });
    ReadBoost(folder + "CliEventFieldBimap", [&](zpdb::BoostIn& in) {
        std::map<uint32_t, uint32_t> byEvent, byField;
        const uint64_t n = in.Count(8);
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t event = in.Get<uint32_t>();
            const uint32_t field = in.Get<uint32_t>();
            if (!byEvent.emplace(event, field).second || !byField.emplace(field, event).second)
                throw platform::ArchiveException(platform::ArchiveException::kBadCount);
        }
        CliEventFieldByEvent.swap(byEvent);
        CliEventFieldByField.swap(byField);
    });
    SerializeTokenSrcFlNameMap(folder, false);
    ReadBoost(folder + "CliRangeAry", [&](zpdb::BoostIn& in) {
        std::vector<RangeInf> ranges(in.Count(20));
        for (RangeInf& r : ranges) {
            r.start = in.Get<uint32_t>();
            r.length = in.Get<uint32_t>();
            r.token = in.Get<uint32_t>();
            r.pathId = in.Get<uint64_t>();
        }
        CliRangeAry.swap(ranges);
    });
    CliCallinfAry = std::make_unique<ZpArray<Zp_CallInf>>();
    {
        const std::string path = folder + "CliCallinfAry";
        std::string bytes;
        if (!platform::LoadFileBytes(path, bytes)) zpdb::LoadError(kLoadError, path);
        ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(kCallRecordBytes);
        for (uint64_t i = 0; i < n; ++i) {
            Zp_CallInf c{};
            const uint32_t kind = r.U32();
            // No analyser writes such a kind or mark, and a record cannot hold them.
            if (kind >= Zp_CallInf::kKindLimit) throw platform::ArchiveException(platform::ArchiveException::kBadCount);
            c.kind = kind;
            r.U32();
            c.from.address = r.U64();
            c.from.space = static_cast<int32_t>(r.U64());
            c.fromNode = r.U64();
            c.to.address = r.U64();
            c.to.space = static_cast<int32_t>(r.U64());
            c.toNode = r.U64();
            c.stackDepth = r.U32();
            const uint32_t mark = r.U32();
            if (mark > 0xFF) throw platform::ArchiveException(platform::ArchiveException::kBadCount);
            c.filterMark = mark;
            CliCallinfAry->Add(c);
        }
    }
    LoadFrameworkMap(folder + "ClicIdIdxMap", ClicIdIdxMap);
    // New source nodes continue after the saved ones.
    CliNewSourceCount = 0;
    for (const auto& e : CliTokenSrcFlNameMap.left)
        if ((e.first >> 24) == 0x50) CliNewSourceCount = std::max(CliNewSourceCount, e.first & 0xFFFFFF);
    WriteLog("[SymEntry] CLI::LoadEntryData End");
}

void CLI::RestoreTextMaps() {
    MakeGenericParamTexts();
    MakeNestedClassMap();
    MakeTypeRefKeywordMap();
    if (TypeRef_Rec* tr = m_pTypeRefRec.get()) {
        // Referenced type names, nested ones with their enclosing type.
        for (uint32_t r = 1; r <= tr->m_nRows; ++r) {
            if (!tr->Read(r)) continue;
            const uint32_t scope = tr->ResolutionScope.GetToken();
            std::string full = String(tr->TypeName);
            if (tr->TypeNamespace) full = String(tr->TypeNamespace) + "." + full;
            if ((scope >> 24) == kTypeRef) {
                std::string enclosing;
                if (!TypeRefDottedName(scope & 0xFFFFFF, enclosing)) continue;
                full = enclosing + "." + full;
            }
            CliRefNameMap[tr->RowToken(r)] = full;
        }
    }
    if (TypeSpec_Rec* ts = m_pTypeSpecRec.get()) {
        for (uint32_t r = 1; r <= ts->m_nRows; ++r) {
            if (!ts->Read(r) || ts->Signature == 0) continue;
            uint32_t value = 0;
            std::string text;
            std::vector<std::string> args;
            if (!GetTypeSpecText(ts->Signature, value, text, &args)) continue;
            const uint32_t top = value >> 24;
            if (top != kTypeRef && top != kTypeDef && top != kTypeSpec && top != 0x40) continue;
            std::vector<std::string> argTexts = SpecArguments(ts->Signature);
            if (!argTexts.empty()) CliSpecClassArgsMap[ts->RowToken(r)] = std::move(argTexts);
        }
    }
    if (MethodSpec_Rec* ms = m_pMethodSpecRec.get()) {
        // The names only: the parameter arrays of the instances were loaded.
        auto* params = m_pMethodIdParamAryMap;
        m_pMethodIdParamAryMap = nullptr;
        for (uint32_t r = 1; r <= ms->m_nRows; ++r) {
            if (!ms->Read(r)) continue;
            const uint32_t method = ms->Method.GetToken(), inst = ms->Instantiation;
            if ((method >> 24) != kMethod && (method >> 24) != kMemberRef) continue;
            std::string full;
            uint32_t sig = 0, cls = 0, prefix = 0;
            if (!MemberFullText(method, full, sig, cls, prefix)) continue;
            std::string argText, ret, paramText;
            std::vector<std::string> args;
            MakeGenericArgumentList(inst, argText, args);
            MakeParamTypeList(sig, ret, paramText, ms->RowToken(r), 0, &args);
            CliMethodSpecNameMap[ms->RowToken(r)] =
                full + (argText.empty() ? "" : "<" + argText + ">") + "(" + paramText + ")";
        }
        m_pMethodIdParamAryMap = params;
    }
}

}  // namespace CSharp
