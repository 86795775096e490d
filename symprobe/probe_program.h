// The calls Symprobe makes of a program object, as one thin interface, so
// that the runner and the printers run over the library or over a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpu.h"
#include "mpu_reader.h"
#include "zp_dwarf_macro.h"
#include "zp_obj_module_format.h"

enum class ProbeList {
    Sections, Labels, Functions, Variables, Sources, FunctionsUnique, VariablesUnique, Incfiles, Classes, Events,
    Veneers,
    // Lists of one node's id.
    SymbolsInSource, SymbolsInSourceUnique, IncfilesInSrc, VariablesInFunction, Members, VariableMembers,
    BaseClasses, DerivedClasses, FunctionsBeCalled, FunctionsToCall, VariablesUsedInFunction,
    NodesRelatedToFunctions, FunctionsUsingVariable, EventInstances, EventHandlers, CallerForEvent,
};

class ProbeProgram {
public:
    virtual ~ProbeProgram() = default;

    virtual void Open(const std::u16string& path, ProbeProgram* partner, uint32_t dummyStackSize, int namingMode) = 0;
    virtual void StartAnalysis() = 0;
    virtual void Close() = 0;
    virtual void SetDispFlags(int flags) = 0;
    virtual void SetUseDebugInfo(bool on) = 0;
    virtual void SetGrepEnabled(bool on) = 0;
    virtual void SetGrepFileIdArray(const std::vector<uint64_t>& ids) = 0;
    virtual void SetCompareDisAsmOptions(bool on, bool numbers, bool symbolRelations) = 0;

    virtual void GetNProgramInf(ZpProgamInf& out) = 0;
    // Null when the library has no list.
    virtual const ZpNodeList* List(ProbeList which, uint64_t id = 0) = 0;
    virtual const ZpArray<ZpLineInf>* GetDLinesOfSource(const char* sourceName) = 0;
    virtual const ZpArray<ZpRangeInf>* GetDRangesOfSource(uint64_t id) = 0;
    virtual const ZpArray<ZpRangeInf>* GetIRangesOfFunction(uint64_t id) = 0;
    virtual std::vector<uint64_t> GetDParamtersTypesOfFunction(uint64_t id) = 0;
    virtual const ZpArray<Zp_ClassRelation>* GetDClassRelationInf() = 0;
    virtual const ZpArray<Zp_CallInf>* GetNCallInf() = 0;

    virtual unsigned GetNKind(uint64_t id) = 0;
    virtual const char* GetNNameStr(uint64_t id, bool skipPrefix) = 0;
    virtual const char16_t* GetNNameStrW(uint64_t id, bool skipPrefix) = 0;
    virtual const char* GetNTypeStr(uint64_t id) = 0;
    virtual const char* GetNAttrStr(uint64_t id) = 0;
    virtual const char* IdToStr(uint64_t id, bool skipPrefix) = 0;
    virtual const char16_t* IdToStrW(uint64_t id, bool skipPrefix) = 0;
    virtual const char* FileIdToStr(uint64_t id) = 0;
    virtual uint64_t FileIdToOrgStrId(uint64_t id) = 0;
    virtual const char* TypeIdToStr(uint64_t id) = 0;
    virtual const char* AttrIdToStr(uint64_t id) = 0;
    virtual void GetDDECL(uint64_t id, Zp_Decl& out) = 0;
    // False when the node has no declaration or a lookup fails; never throws.
    virtual bool GetDDefSrcLine(const ZpSymNode& node, const char*& file, int& line) = 0;
    virtual uint64_t GetDSrcId(uint64_t id) = 0;
    virtual uint64_t GetParentNodeId(uint64_t id) = 0;
    virtual bool CheckVeneerFunction(uint64_t id) = 0;
    virtual bool GetFieldForEventInstances(uint64_t id, ZpSymNode& out) = 0;

    virtual int GetDLine(uint64_t address, const char*& file, uint64_t& fileId, int32_t& line, bool ranges) = 0;
    virtual bool GetNSymName(uint64_t address, const char*& name, bool ranges) = 0;
    virtual bool GetNSymbolNode(uint64_t address, ZpSymNode& out, bool ranges) = 0;
    virtual int GetDSrcName(uint64_t address, const char*& name) = 0;
    // The location text ("<symbol+0xoffset>") and the path of its source.
    virtual bool GetDStrOfLocInFunc(uint64_t address, std::string& location, std::string& sourcePath) = 0;
    virtual int GetDSrcInfo(const char* sourceName, ZpRangeInf& range, unsigned& firstLine, unsigned& lastLine) = 0;
    virtual int GetDAddress(const char* file, int32_t line, uint64_t& address) = 0;
    virtual bool GetDAddrsOfFileLine(const char* file, int32_t line, std::vector<uint64_t>& out) = 0;
    virtual bool GetDSymbolNode(const char* symbol, const char* source, const char* function, ZpSymNode& out,
                                bool oneOfTwo) = 0;
    virtual bool GetDSrcNameFromFileName(const char* file, const char*& out) = 0;

    virtual void DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, bool flag) = 0;
    virtual const ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& node, bool comparisonForm) = 0;
    // The lines of DisAssembleForFunc for the function are printed and not needed again.
    virtual void ForgetFuncListing(const ZpSymNode&) {}
    virtual bool CompareDisASM(uint64_t id1, uint64_t id2) = 0;

    virtual void MakeMacroInfo(ZpMacroMap& out) = 0;
    virtual bool WriteMacroInfo(const ZpMacroMap& map, const std::string& source, const std::string& path) = 0;
};

// The program objects the runs create: the library's, or a test's fake.
std::unique_ptr<ProbeProgram> MakeProbeProgram();
void SetProbeProgramFactoryForTest(std::unique_ptr<ProbeProgram> (*factory)());
