// A stand-in code analyser for the reader's analysis and relation tests.
// Its analysis walks the executable sections with the reader's
// GetNextSymNode, writes a function row for each function it meets, the
// records the test gave for that function and the reader's inlined calls
// (MakeInlinedCallInf), and counts how often it ran. The relation queries
// are the analyser base's own, working on those records.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zp_elf_test_util.h"
#include "zp_kind.h"

class StubMpu : public TestMpu {
public:
    explicit StubMpu(CZpElfDwarf* reader, const char* cpuName = "STUB") : TestMpu(reader), m_elf(reader) {
        m_cpuName = cpuName;
    }

    // One record; the addresses default to 0.
    static Zp_CallInf Rec(uint32_t kind, uint64_t fromNode, uint64_t toNode, uint64_t toAddress = 0,
                          uint64_t fromAddress = 0) {
        Zp_CallInf r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.kind = kind;
        r.fromNode = fromNode;
        r.from.address = fromAddress;
        r.toNode = toNode;
        r.to.address = toAddress;
        return r;
    }

    // Records of a walked function follow its function row; the others are
    // appended after the walk.
    std::vector<Zp_CallInf> canned;
    // Functions the walk met that no section label led to (tests without
    // an ELF symbol table); analysed after the sections.
    std::vector<ZpSymNode> extraFunctions;
    // Whether the walk asks the reader for inlined calls.
    bool askInlined = true;

    int runs = 0;                      // analyses that built a record array
    int prepared = 0;                  // MakeDisAssembleData calls
    std::vector<uint64_t> walked;      // function ids in walk order
    std::vector<uint64_t> inlineAsks;  // ids given to MakeInlinedCallInf

    bool MakeDisAssembleData(const std::u16string& path) override {
        ++prepared;
        return TestMpu::MakeDisAssembleData(path);
    }

    void Analysis() override {
        if (m_pCallInf) return;
        ++runs;
        m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
        m_funcRowIndex.clear();
        walked.clear();
        std::set<uint64_t> seen;
        for (size_t i = 0; m_elf && i < m_elf->m_secSubTbl.size(); ++i) {
            const ZpLabelList* labels = m_elf->m_secSubTbl[i].labels.get();
            if (!labels || !m_elf->IsExecutableSection(static_cast<int64_t>(i))) continue;
            ZpSymNode node, next;
            int64_t cursor = 0;
            while (m_elf->GetNextSymNode(labels, node, next, cursor)) {
                ZpSymNode function;
                function.address = node.address;
                if (!m_elf->GetFuncOrVarNodeAtAddr(function, true)) {
                    if (!IsFunctionSymbolKind(node.kind)) continue;
                    function = node;
                }
                if (seen.insert(function.m_Id).second) AnalyseOne(function);
            }
        }
        for (const ZpSymNode& f : extraFunctions)
            if (seen.insert(f.m_Id).second) AnalyseOne(f);
        for (const Zp_CallInf& r : canned)
            if (!seen.count(r.fromNode)) m_pCallInf->Add(r);
    }

    // Forgets the records so that the next question runs the analysis again.
    void Reset() {
        m_pCallInf.reset();
        m_pFilteredCallInf.reset();
    }
    ZpArray<Zp_CallInf>* Records() { return m_pCallInf.get(); }

private:
    void AnalyseOne(const ZpSymNode& function) {
        walked.push_back(function.m_Id);
        AddFuncCallInf(&function);
        for (const Zp_CallInf& r : canned)
            if (r.fromNode == function.m_Id) m_pCallInf->Add(r);
        if (askInlined) {
            inlineAsks.push_back(function.m_Id);
            m_elf->MakeInlinedCallInf(m_pCallInf.get(), &function);
        }
    }

    CZpElfDwarf* m_elf;
};

// Puts a stub in the reader's place of the analyser (MakeMpuClass keeps an
// analyser that is already there).
inline StubMpu* InstallStubMpu(CZpElfDwarf& reader, const char* cpuName = "STUB") {
    auto stub = std::make_unique<StubMpu>(&reader, cpuName);
    StubMpu* raw = stub.get();
    reader.m_mpu = std::move(stub);
    return raw;
}

// Registers the stub as the analyser of every machine while it lives, for
// code that makes its analyser itself; the stand-in analysers come back after.
class StubMpuFactoryScope {
public:
    explicit StubMpuFactoryScope(std::function<void(StubMpu&)> setUp = {}, const char* cpuName = "STUB") {
        for (auto& [machine, entry] : ZpMpuFactoryTable())
            entry.make = [this, setUp, cpuName](CZpElfDwarf* r) {
                auto stub = std::make_unique<StubMpu>(r, cpuName);
                if (setUp) setUp(*stub);
                last = stub.get();
                ++made;
                return std::unique_ptr<Mpu>(std::move(stub));
            };
    }
    ~StubMpuFactoryScope() { RegisterTestAnalysers(); }
    StubMpuFactoryScope(const StubMpuFactoryScope&) = delete;
    StubMpuFactoryScope& operator=(const StubMpuFactoryScope&) = delete;

    StubMpu* last = nullptr;  // the analyser made last; owned by its reader
    int made = 0;
};
