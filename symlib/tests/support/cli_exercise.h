// Runs a CLI model through everything the reader builds from it: table
// passes, type model, every blob through the decoders and the text of
// every row. Shared by the robustness tests and the fuzz target.
#pragma once

#include "platform/archive.h"
#include "cil/cli_types.h"
#include "zp_str_id_map.h"

#include <cstring>

#include <string>
#include <vector>

namespace cli_test {

inline void DecodeEveryBlob(CSharp::CLI& cli) {
    using namespace CSharp;
    const MetaHeap* blob = cli.m_pBlobHeap.get();
    if (!blob) return;
    // Every offset, not only item starts: hostile offsets are what rows may hold.
    for (uint32_t off = 0; off < blob->size && off < 4096; ++off) {
        std::string_view item;
        if (!cli.GetBlob(off, item)) continue;
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(item.data());
        const uint8_t* end = begin + item.size();
        for (const uint8_t* start = begin; start < end && start < begin + 8; ++start) {
            const uint8_t* p = start;
            uint32_t tok = 0;
            std::string text;
            std::vector<std::string> cls{"T"}, mth;
            cli.AppendTypeSigText(p, end, tok, text, &cls, &mth);
            p = start;
            uint8_t element;
            cli.AppendCustomModText(p, end, element, text);
        }
        uint32_t value;
        std::string text;
        std::vector<std::string> args{"A", "B"};
        cli.GetTypeSpecText(off, value, text, &args);
        cli.GetTypeSpecDumpText(off, text);
    }
}

// The build steps of the analysis run, in its order, through the IL pass.
inline void RunAnalysisSteps(CSharp::CLI& cli) {
    cli.InstallMemberBuilders();
    cli.MakeGenericParamTexts();
    cli.MakeNestedClassMap();
    cli.MakeTypeRefKeywordMap();
    cli.MakeFieldRvaMap();
    cli.MakeConstantTexts();
    cli.MakeRefClassList();
    cli.MakeClassListInf();
    cli.MakeSpecClassListInf();
    cli.MakeMemberRefNodes();
    cli.MakeInterfaceForBClassNodes();
    cli.MakeGenericInstanceMethodName();
    cli.MakeMethodToPropertyOrEventMap();
    cli.MakePropertyAndEventNodes();
    cli.MakeClassMemAry();
    cli.MakeClassRelationInf();
    cli.MakeModuleRefNodes();
    cli.MakeCallInfAry(false);
}

inline void ExerciseModel(CSharp::CLI& cli) {
    using namespace CSharp;
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
    CLI::NodeMap sym, cls;
    std::map<uint64_t, uint64_t> parents;
    ZpArray<Zp_ClassRelation> relations;
    std::map<uint64_t, std::vector<ZpSymNode>> params;
    cli.AttachStores(&types, &names, &attrs, &paths, &sym, &cls, &parents, &relations);
    cli.m_pMethodIdParamAryMap = &params;
    RunAnalysisSteps(cli);
    for (uint32_t t = 0; t < kTableCount; ++t) {
        MTDTableRecBase* rec = cli.Rec(t);
        if (!rec) continue;
        for (uint32_t r = 1; r <= rec->m_nRows && r <= 2000; ++r) {
            rec->Read(r);
            uint32_t token = rec->RowToken(r);
            std::string text = TokenText(token);
            std::vector<std::string> args;
            cli.TypeNameOfToken(token, text, &args);
            cli.TokenOperandText(token, text, 0, &args);
            uint32_t sig, parent, prefix;
            cli.MemberFullText(token, text, sig, parent, prefix);
            cli.IsExternalToken(token);
            cli.AccessorModifierText(token, text);
        }
    }
    DecodeEveryBlob(cli);
    cli.m_pMethodIdParamAryMap = nullptr;
    cli.AttachStores(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A whole PE file: the frame read just far enough, then the model and
// everything above (the fuzz target's input and the corpus replay's).
inline void RunPeFile(const uint8_t* data, size_t size) {
    platform::ByteCursor c(data, size);
    c.Seek(0x3C);
    uint32_t lfanew = c.U32LE();
    c.Seek(size_t{lfanew} + 6);
    uint16_t sections = c.U16LE();
    c.Seek(size_t{lfanew} + 20);
    uint16_t optSize = c.U16LE();
    uint8_t optional[240] = {};
    c.Seek(size_t{lfanew} + 24);
    c.CopyTo(optional, optSize == 224 ? 224 : 240);
    if (!c) return;
    for (uint16_t i = 0; i < sections; ++i) {
        uint8_t h[40];
        if (!c.Seek(size_t{lfanew} + 24 + optSize + 40u * i) || !c.CopyTo(h, 40)) return;
        if (std::memcmp(h, ".text\0", 6) != 0) continue;
        CSharp::PeSectionHeader text = CSharp::PeSectionHeader::Parse(h);
        if (uint64_t{text.PointerToRawData} + text.SizeOfRawData > size) return;
        std::vector<uint8_t> image(data + text.PointerToRawData, data + text.PointerToRawData + text.SizeOfRawData);
        CSharp::CLI cli(std::move(image), optional, text);
        if (cli.Ok()) ExerciseModel(cli);
        return;
    }
}

}  // namespace cli_test

