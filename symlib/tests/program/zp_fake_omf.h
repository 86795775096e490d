// A reader stand-in for the program-object and reader-base tests: nodes put
// into the maps by hand, every call the program object makes written down.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zp_error.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"

struct FakeOmfLog {
    std::vector<std::string> calls;
    bool Has(const std::string& c) const {
        for (const auto& x : calls)
            if (x == c) return true;
        return false;
    }
};

class FakeOmf : public CZpObjModuleFormat {
public:
    explicit FakeOmf(std::shared_ptr<FakeOmfLog> log = std::make_shared<FakeOmfLog>(), const std::string& path = "")
        : CZpObjModuleFormat(std::u16string(path.begin(), path.end())), log_(std::move(log)) {}
    ~FakeOmf() override { log_->calls.push_back("~FakeOmf"); }

    void CloseFile() override { log_->calls.push_back("CloseFile"); }
    void SetSignedChar(bool on) override { log_->calls.push_back("SetSignedChar"); CZpObjModuleFormat::SetSignedChar(on); }
    void SetSrcBuild(bool on) override { log_->calls.push_back("SetSrcBuild"); CZpObjModuleFormat::SetSrcBuild(on); }
    void SetPreferDebugInfo(bool on) override {
        log_->calls.push_back("SetPreferDebugInfo");
        CZpObjModuleFormat::SetPreferDebugInfo(on);
    }
    void SetDispFlags(const int* f) override {
        log_->calls.push_back("SetDispFlags");
        dispFlags = f ? *f : -1;
    }
    void SetPathCaseMode(uint32_t m) override { log_->calls.push_back("SetPathCaseMode"); CZpObjModuleFormat::SetPathCaseMode(m); }
    void SetMpuParam(int32_t v) override { log_->calls.push_back("SetMpuParam"); mpuParam = v; }
    void SetMpuOption(int32_t v) override { log_->calls.push_back("SetMpuOption"); mpuOption = v; }
    void SetEntryStamps(const ZpFileStatus& a, const ZpFileStatus& b) override {
        log_->calls.push_back("SetEntryStamps");
        CZpObjModuleFormat::SetEntryStamps(a, b);
    }
    void MakeEntryDataDir(const std::u16string& parent, const std::u16string& path) override {
        log_->calls.push_back("MakeEntryDataDir");
        CZpObjModuleFormat::MakeEntryDataDir(parent, path);
    }
    void PreAnalysis() override { log_->calls.push_back("PreAnalysis"); }
    void StartAnalysis(bool) override {
        log_->calls.push_back("StartAnalysis");
        if (analysisThrows) analysisThrows();
    }
    void SaveEntryData() override {
        log_->calls.push_back("SaveEntryData");
        if (saveThrows) saveThrows();
    }
    void RemakeNodeArrays() override { log_->calls.push_back("RemakeNodeArrays"); }
    uint16_t GetProgramKind() const override { return programKind; }
    uint16_t GetMpuProgramKind() const override { return mpuKind; }
    bool IsHighTecCompiler() const override { return highTec; }
    void GetNFunctionsNameIdUnique(ZpNodeList*& out, bool full) override {
        out = full ? &m_lists[ZL_FNC_UNIQUE] : &m_narrowedLists[ZL_FNC_UNIQUE];
    }
    void GetNFunctions(ZpNodeList*& out, bool full) override { out = full ? &m_lists[ZL_FNC] : &m_narrowedLists[ZL_FNC]; }
    void GetDSymbolsInSource(uint64_t, ZpNodeList*& out) override { out = &symbolsInSource; }
    void GetDVariablesInFunction(uint64_t, ZpNodeList*& out, int32_t mode) override {
        lastSelection = mode;
        out = &params;
    }
    void GetDParamtersTypesOfFunction(uint64_t, std::vector<uint64_t>& out) override { out = paramTypes; }
    void GetDDECL(uint64_t, Zp_Decl& out) override {
        if (declThrows) declThrows();
        out = decl;
    }
    int GetDSrcInfo(const char* const&, ZpRangeInf&, unsigned&, unsigned&) override {
        log_->calls.push_back("GetDSrcInfo");
        return 0;
    }
    int GetDAddress(const char*, int32_t, uint64_t&, int) override {
        log_->calls.push_back("GetDAddress");
        return 0;
    }
    uint32_t getSrcNoFromSrcInf(uint64_t id) override { return srcNo.count(id) ? srcNo[id] : 0; }

    // A node in the map its id selects.
    void Put(const ZpSymNode& n) { (*GetNodeMapOfId(n.m_Id))[n.m_Id] = n; }

    std::shared_ptr<FakeOmfLog> log_;
    std::function<void()> analysisThrows, saveThrows, declThrows;
    uint16_t programKind = 0, mpuKind = 0;
    bool highTec = false;
    int dispFlags = 0, mpuParam = 0, mpuOption = 0, lastSelection = -1;
    ZpNodeList symbolsInSource, params;
    std::vector<uint64_t> paramTypes;
    Zp_Decl decl;
    std::map<uint64_t, uint32_t> srcNo;
};

inline ZpSymNode Node(uint64_t id, uint8_t kind, uint64_t address = 0, uint64_t nameId = 0, uint64_t size = 0) {
    ZpSymNode n;
    n.m_Id = id;
    n.kind = kind;
    n.address = address;
    n.nameId = nameId;
    n.size = size;
    return n;
}

// The code of the library error f raises, 0 when it raises none.
template <class F>
int ZpCodeOf(F&& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}
