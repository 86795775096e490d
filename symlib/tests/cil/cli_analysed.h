// A fixture assembly run through every build step up to the IL pass, with
// the reader's stores, name lookups and the Cecil-read IL oracle.
#pragma once

#include "cil/il_scanner.h"
#include "support/cli_exercise.h"
#include "support/cli_meta_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace cli_test {

struct Analysed {
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
    CLI::NodeMap symNodes, classNodes;
    std::map<uint64_t, uint64_t> classParents;
    ZpArray<Zp_ClassRelation> relations;
    std::map<uint64_t, std::vector<ZpSymNode>> params;
    std::unique_ptr<CLI> cli;

    // Loads `fixture`; `pass` false stops before the IL pass.
    explicit Analysed(const std::string& fixture, bool pass = true) {
        cli = LoadCsFixture(fixture);
        if (!cli || !cli->Ok()) return;
        cli->AttachStores(&types, &names, &attrs, &paths, &symNodes, &classNodes, &classParents, &relations);
        cli->m_pMethodIdParamAryMap = &params;
        if (pass) {
            RunAnalysisSteps(*cli);
        } else {
            // Everything but the pass.
            cli->InstallMemberBuilders();
            cli->MakeGenericParamTexts();
            cli->MakeNestedClassMap();
            cli->MakeTypeRefKeywordMap();
            cli->MakeFieldRvaMap();
            cli->MakeConstantTexts();
            cli->MakeRefClassList();
            cli->MakeClassListInf();
            cli->MakeSpecClassListInf();
            cli->MakeMemberRefNodes();
            cli->MakeInterfaceForBClassNodes();
            cli->MakeGenericInstanceMethodName();
            cli->MakeMethodToPropertyOrEventMap();
            cli->MakePropertyAndEventNodes();
            cli->MakeClassMemAry();
            cli->MakeClassRelationInf();
            cli->MakeModuleRefNodes();
        }
    }
    Analysed(const Analysed&) = delete;

    std::string Name(const ZpSymNode& n) const {
        const char* s = (n.kind == 3 ? paths : names).IdToStr(n.nameId);
        return s ? s : "";
    }
    std::string Type(const ZpSymNode& n) const {
        const char* s = types.IdToStr(n.typeId);
        return s ? s : "";
    }
    std::string Attr(const ZpSymNode& n) const {
        const char* s = attrs.IdToStr(n.attrId);
        return s ? s : "";
    }
    static uint32_t Prefix(const ZpSymNode& n) { return (n.nameId >> 32) & 0x7FF; }

    // The node named `full` (not a base reference), or null.
    const ZpSymNode* Find(const std::string& full) const {
        for (auto& [id, n] : symNodes)
            if (n.kind != 10 && Name(n) == full) return &n;
        return nullptr;
    }
    ZpSymNode Named(const std::string& full) const {
        const ZpSymNode* n = Find(full);
        if (!n) ADD_FAILURE() << "no node " << full;
        return n ? *n : ZpSymNode{};
    }
    uint32_t Token(const std::string& full) const { return static_cast<uint32_t>(Named(full).m_Id); }
    ZpSymNode Node(uint32_t token) const {
        ZpSymNode n;
        if (!cli->FindNodeOfToken(token, n)) return ZpSymNode{};
        return n;
    }
};

// The IL oracle file that build.sh writes with Mono.Cecil.
struct IlOracle {
    struct Insn {
        uint32_t offset;
        std::string mnemonic;
        uint32_t operand;  // 0 when none
    };
    struct Method {
        uint32_t rva = 0;
        uint32_t codeSize = 0;
        std::vector<Insn> insns;
    };
    std::map<uint32_t, Method> methods;                           // by token
    std::map<uint32_t, std::vector<std::string>> params;          // method -> "name[ out]"
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> sems;   // method, semantics, association

    explicit IlOracle(const std::string& fixture) {
        std::ifstream in(std::string(QUARRIN_FIXTURES) + "/cs/" + fixture + ".il.txt");
        std::string line;
        auto hex = [](const std::string& s) { return s == "-" ? 0u : static_cast<uint32_t>(std::stoul(s, nullptr, 16)); };
        while (std::getline(in, line)) {
            std::istringstream ss(line);
            std::string what, tok;
            ss >> what >> tok;
            uint32_t t = hex(tok);
            if (what == "method") {
                std::string rva;
                ss >> rva >> methods[t].codeSize;
                methods[t].rva = hex(rva);
            } else if (what == "insn") {
                Insn i;
                std::string op;
                ss >> i.offset >> i.mnemonic >> op;
                i.operand = hex(op);
                methods[t].insns.push_back(i);
            } else if (what == "param") {
                std::string index, name, flag;
                ss >> index >> name >> flag;
                params[t].push_back(flag.empty() ? name : name + " " + flag);
            } else if (what == "methodsem") {
                std::string sem, assoc;
                ss >> sem >> assoc;
                sems.emplace_back(t, static_cast<uint32_t>(std::stoul(sem)), hex(assoc));
            }
        }
    }
};

}  // namespace cli_test
