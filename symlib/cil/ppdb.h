// The portable PDB of a .NET module: metadata root, streams, heaps and the
// debug tables 0x30-0x37, read from one in-memory copy of the file.
#pragma once

#include "cil/cli_source.h"
#include "cil/cli_tables.h"
#include "zp_dwarf_line.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CSharp {

// Table numbers double as indexes into m_TableInfo and as bit positions in the table masks.
// ReadTableStream loops from the first to the last, so the range must stay free of gaps.
enum : uint32_t {
    kDocument = 0x30, kMethodDebugInf = 0x31, kLocalScope = 0x32, kLocalVariable = 0x33, kLocalConstant = 0x34,
    kImportScope = 0x35, kStateMachineMethod = 0x36, kCustomDebugInf = 0x37,
};

constexpr int kPdbNotOpened = -2141;
constexpr int kPdbNotPortable = -2142;
constexpr int kPdbNotLoaded = -2143;

// The index types bind a column to its target table at construction, so a row reference carries
// its table number with it.
struct DocTblIdx : SimpleIndex { DocTblIdx() : SimpleIndex(kDocument) {} };
struct ImportScopeTblIdx : SimpleIndex { ImportScopeTblIdx() : SimpleIndex(kImportScope) {} };
struct LocalVariableTblIdx : SimpleIndex { LocalVariableTblIdx() : SimpleIndex(kLocalVariable) {} };
struct LocalConstantTblIdx : SimpleIndex { LocalConstantTblIdx() : SimpleIndex(kLocalConstant) {} };
struct HasCustomDebugInformation : CodedIndex { HasCustomDebugInformation() : CodedIndex(14) {} };

// In each record, Columns lists the fields in the order they have in the file, so the order is the
// format and must not be changed. The Col wrappers tell heap offsets apart from plain integers.
class Document_Rec : public TableRec<Document_Rec, kDocument> {
public:
    uint32_t Name = 0, HashAlgorithm = 0, Hash = 0, Language = 0;
    template <class V> void Columns(V& v) { v(BlobCol{Name}, GuidCol{HashAlgorithm}, BlobCol{Hash}, GuidCol{Language}); }
};
class MethodDebugInf_Rec : public TableRec<MethodDebugInf_Rec, kMethodDebugInf> {
public:
    // Zero means that the points span several documents; the blob then names its first document
    // itself.
    DocTblIdx Document;
    // Zero means the method has no sequence points, which GetSequencePoints answers with false.
    uint32_t SequencePoints = 0;
    template <class V> void Columns(V& v) { v(Document, BlobCol{SequencePoints}); }
};
class LocalScope_Rec : public TableRec<LocalScope_Rec, kLocalScope> {
public:
    MethodTblIdx Method;
    ImportScopeTblIdx ImportScope;
    LocalVariableTblIdx VariableList;
    LocalConstantTblIdx ConstantList;
    uint32_t StartOffset = 0, Length = 0;
    // The four references come before the two plain 32-bit numbers; the member order above is the
    // same, but this line decides the layout.
    template <class V> void Columns(V& v) { v(Method, ImportScope, VariableList, ConstantList, StartOffset, Length); }
};
class LocalVariable_Rec : public TableRec<LocalVariable_Rec, kLocalVariable> {
public:
    uint16_t Attributes = 0, Index = 0;
    uint32_t Name = 0;
    template <class V> void Columns(V& v) { v(Attributes, Index, StrCol{Name}); }
};
class LocalConstant_Rec : public TableRec<LocalConstant_Rec, kLocalConstant> {
public:
    uint32_t Name = 0, Signature = 0;
    template <class V> void Columns(V& v) { v(StrCol{Name}, BlobCol{Signature}); }
};
class ImportScope_Rec : public TableRec<ImportScope_Rec, kImportScope> {
public:
    ImportScopeTblIdx Parent;
    uint32_t Imports = 0;
    template <class V> void Columns(V& v) { v(Parent, BlobCol{Imports}); }
};
class StateMachineMethod_Rec : public TableRec<StateMachineMethod_Rec, kStateMachineMethod> {
public:
    MethodTblIdx MoveNextMethod, KickoffMethod;
    template <class V> void Columns(V& v) { v(MoveNextMethod, KickoffMethod); }
};
class CustomDebugInf_Rec : public TableRec<CustomDebugInf_Rec, kCustomDebugInf> {
public:
    HasCustomDebugInformation Parent;
    uint32_t Kind = 0, Value = 0;
    template <class V> void Columns(V& v) { v(Parent, GuidCol{Kind}, BlobCol{Value}); }
};

class CLI;

class PPDB {
public:
    // The CLI is borrowed: it is handed on to the records and not deleted here.
    explicit PPDB(CLI* cli) : m_pCli(cli) {}
    ~PPDB();
    // Records keep the address of this object and of its table array, and heaps point into
    // m_Bytes, so a copy would refer back to the original.
    PPDB(const PPDB&) = delete;
    PPDB& operator=(const PPDB&) = delete;

    // 0, or -2141 (not opened), -2142 (not a portable PDB), -2143 (not loaded).
    int Open(const std::string& path);
    // Expects m_Bytes and m_pMetaRoot to be set, as Open does before calling it.
    int ReadStreams();
    // Needs the string, blob and GUID heaps and m_TableStreamSize in place, since it reads them
    // without testing.
    bool ReadTableStream(const uint8_t* tableStream);
    // {file name, document token} of every decodable Document row.
    bool GetDocuments(std::vector<std::pair<std::string, uint32_t>>& out);
    // methodRow counts from 1; points are appended to `out`.
    bool GetSequencePoints(uint32_t methodRow, uint32_t& docToken, std::vector<SequencePoint>& out);
    bool DecodeDocumentName(uint32_t blobOffset, std::string& name, char& separator) const;
    // The listing's lines of one method's points (trace bit 0x1), end
    // positions included; false as DecodeSequencePoints.
    bool DumpSequencePoints(uint32_t documentColumn, uint32_t blobOffset) const;
    std::array<uint32_t, 56> RowCounts() const;

    MTDTableRecBase* Rec(uint32_t table) const;
    // Also answers for the module's tables below 0x30, whose counts come from the "#Pdb" stream,
    // and gives 0 outside the array.
    uint32_t RowCount(uint32_t table) const { return table < 56 ? m_TableInfo[table].nRows : 0; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

    CLI* m_pCli;
    CZpBufferedFile m_File{1};
    std::vector<uint8_t> m_Bytes;  // the whole file; rows and heaps are read in place
    const uint8_t* m_pMetaRoot = nullptr;
    uint8_t m_PdbId[20] = {};
    uint32_t m_EntryPoint = 0;
    uint64_t m_ReferencedTables = 0;
    const uint8_t* m_pTableStream = nullptr;
    // The bound that row data is checked against.
    uint32_t m_TableStreamSize = 0;
    // After a successful Open the first three are set; the user-string heap may still be null.
    std::unique_ptr<MetaHeap> m_pStringHeap, m_pBlobHeap, m_pGuidHeap, m_pUserStringHeap;
    // Indexed by table number. Slots below 0x30 receive a row count here but no row pointer.
    MetaTableInfo m_TableInfo[56] = {};
    uint8_t m_HeapSizes = 0;  // as the "#~" header says; only listed
    uint64_t m_Valid = 0, m_Sorted = 0;
    // The records work as cursors: Read(row) loads one row into the record's fields and replaces
    // the previous one. GetDocuments and GetSequencePoints change them, so take what is needed
    // from a row before reading another.
    std::unique_ptr<Document_Rec> m_pDocumentRec;
    std::unique_ptr<MethodDebugInf_Rec> m_pMethodDebugInfRec;
    std::unique_ptr<LocalScope_Rec> m_pLocalScopeRec;
    std::unique_ptr<LocalVariable_Rec> m_pLocalVariableRec;
    std::unique_ptr<LocalConstant_Rec> m_pLocalConstantRec;
    std::unique_ptr<ImportScope_Rec> m_pImportScopeRec;
    std::unique_ptr<StateMachineMethod_Rec> m_pStateMachineMethodRec;
    std::unique_ptr<CustomDebugInf_Rec> m_pCustomDebugInfRec;
};

// Decodes a sequence-points blob; false for an offset outside the heap, an
// empty blob, or a record cut by the blob's end.
bool DecodeSequencePoints(const MetaHeap* blob, uint32_t documentColumn, uint32_t blobOffset,
                          std::vector<SequencePoint>& out);

}  // namespace CSharp
