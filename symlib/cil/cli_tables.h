// Row records of the metadata tables: one cursor object per table decodes a
// row at a time; index columns turn into metadata tokens.
#pragma once

#include "platform/archive.h"
#include "cil/cli_image.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace CSharp {

// The values serve as the top byte of tokens, as bit positions in the table stream's valid mask
// and as array indexes. kNoTable lies outside the real tables and marks coded-index tags that name
// none.
enum : uint32_t {
    kModule = 0x00, kTypeRef = 0x01, kTypeDef = 0x02, kFieldPtr = 0x03, kField = 0x04, kMethodPtr = 0x05,
    kMethod = 0x06, kParamPtr = 0x07, kParam = 0x08, kInterfaceImpl = 0x09, kMemberRef = 0x0A,
    kConstant = 0x0B, kCustomAttribute = 0x0C, kFieldMarshal = 0x0D, kDeclSecurity = 0x0E,
    kClassLayout = 0x0F, kFieldLayout = 0x10, kStandAloneSig = 0x11, kEventMap = 0x12, kEventPtr = 0x13,
    kEvent = 0x14, kPropertyMap = 0x15, kPropertyPtr = 0x16, kProperty = 0x17, kMethodSemantics = 0x18,
    kMethodImpl = 0x19, kModuleRef = 0x1A, kTypeSpec = 0x1B, kImplMap = 0x1C, kFieldRVA = 0x1D,
    kENCLog = 0x1E, kENCMap = 0x1F, kAssembly = 0x20, kAssemblyProcessor = 0x21, kAssemblyOS = 0x22,
    kAssemblyRef = 0x23, kAssemblyRefProcessor = 0x24, kAssemblyRefOS = 0x25, kFile = 0x26,
    kExportedType = 0x27, kManifestResource = 0x28, kNestedClass = 0x29, kGenericParam = 0x2A,
    kMethodSpec = 0x2B, kGenericParamConstraint = 0x2C, kNoTable = 0x38,
};
// The row is still added to this value, so 0xFF000005 means row 5 of an unknown table. Test the
// top byte, not the whole value.
constexpr uint32_t kNoTableToken = 0xFF000000;

// Token type of table t (index 0..56): t << 24, 0 for the tables without
// tokens and the unused numbers, 0xFF000000 for entry 0x38.
uint32_t TokenType(uint32_t table);
// Returns static text that the caller must not free. Only the top byte of the token is looked at.
const char* TokenTableName(uint32_t token);
std::string TokenText(uint32_t token);
uint32_t DecodeTypeDefOrRef(uint32_t value);

// A column that can refer to several tables. It keeps the value as stored in the row and works out
// the token on request. SetWidth has to run before rows are read, or the default of 2 bytes is
// assumed.
class CodedIndex {
public:
    explicit CodedIndex(uint32_t kind);
    virtual ~CodedIndex() = default;
    virtual uint32_t GetToken() const;
    // Needs the final row counts of all candidate tables, because the largest one decides the
    // width.
    void SetWidth(const MetaTableInfo* info);
    // Token of a raw value of coded-index kind `kind`.
    static uint32_t Decode(uint32_t kind, uint32_t value);

    // Selects the layout in the kind table of the .cpp file, counting from 1.
    uint32_t m_Kind;
    uint32_t m_TagBits;
    uint32_t m_Width = 2;
    // The raw value with its tag bits, not a row number or a token.
    uint32_t m_Value = 0;
};

// The numbers passed by these structs are positions in the kind table, so the two must be changed
// together. A wrong number would still compile but would decode to other tables.
struct TypeDefOrRef : CodedIndex { TypeDefOrRef() : CodedIndex(1) {} };
// Example: stored value 9 is binary 1001, so tag 1 selects Param and the row is 2, giving
// 0x08000002.
struct HasConstant : CodedIndex { HasConstant() : CodedIndex(2) {} };
struct HasCustomAttribute : CodedIndex { HasCustomAttribute() : CodedIndex(3) {} };
struct HasFieldMarshal : CodedIndex { HasFieldMarshal() : CodedIndex(4) {} };
struct HasDeclSecurity : CodedIndex { HasDeclSecurity() : CodedIndex(5) {} };
struct MemberRefParent : CodedIndex { MemberRefParent() : CodedIndex(6) {} };
struct HasSemantic : CodedIndex { HasSemantic() : CodedIndex(7) {} };
struct MethodDefOrRef : CodedIndex { MethodDefOrRef() : CodedIndex(8) {} };
struct MemberForwarded : CodedIndex { MemberForwarded() : CodedIndex(9) {} };
struct Implementation : CodedIndex { Implementation() : CodedIndex(10) {} };
// Only tags 2 and 3 name tables. Value 0x0A has tag 2 and row 1 and gives 0x06000001; value 8 has
// tag 0 and gives 0xFF000001.
struct CustomAttributeType : CodedIndex { CustomAttributeType() : CodedIndex(11) {} };
struct ResolutionScope : CodedIndex { ResolutionScope() : CodedIndex(12) {} };
// One tag bit separates the two owners: value 4 is TypeDef row 2 and value 5 is Method row 2.
struct TypeOrMethodDef : CodedIndex { TypeOrMethodDef() : CodedIndex(13) {} };

// A column that refers to one fixed table, so the stored value is the row number itself and no tag
// is removed.
class SimpleIndex {
public:
    explicit SimpleIndex(uint32_t target) : m_Target(target) {}
    virtual ~SimpleIndex() = default;
    // A stored 5 with target kField gives 0x04000005. A stored 0 still carries the table byte and
    // gives 0x04000000.
    virtual uint32_t GetToken() const { return m_Value + (m_Target << 24); }
    void SetWidth(const MetaTableInfo* info);

    uint32_t m_Width = 2;
    // Filled by SetWidth along with the width; 0 until then.
    uint32_t m_nTargetRows = 0;
    uint32_t m_Value = 0;
    uint32_t m_Target;
};

struct TypeDefTblIdx : SimpleIndex { TypeDefTblIdx() : SimpleIndex(kTypeDef) {} };
struct FieldTblIdx : SimpleIndex { FieldTblIdx() : SimpleIndex(kField) {} };
struct MethodTblIdx : SimpleIndex { MethodTblIdx() : SimpleIndex(kMethod) {} };
struct ParamTblIdx : SimpleIndex { ParamTblIdx() : SimpleIndex(kParam) {} };
struct EventTblIdx : SimpleIndex { EventTblIdx() : SimpleIndex(kEvent) {} };
struct PropertyTblIdx : SimpleIndex { PropertyTblIdx() : SimpleIndex(kProperty) {} };
struct ModuleRef : SimpleIndex { ModuleRef() : SimpleIndex(kModuleRef) {} };
struct AssemblyRefTblIdx : SimpleIndex { AssemblyRefTblIdx() : SimpleIndex(kAssemblyRef) {} };
struct GenericParam : SimpleIndex { GenericParam() : SimpleIndex(kGenericParam) {} };

// Heap index columns are plain 32-bit members; these tags tell the column
// walkers which heap width applies.
struct StrCol { uint32_t& v; };
// These tags hold references, so a walker that assigns to v writes the record's own member.
struct BlobCol { uint32_t& v; };
// The value counts 16-byte GUIDs from 1, with 0 for none, whereas string and blob columns hold
// byte offsets.
struct GuidCol { uint32_t& v; };
// The zero filler byte after Constant's Type: in the row, not a column.
struct PadCol { uint8_t& v; };

class PPDB;

// One column of the current row as the listing prints it.
struct DumpCell {
    // Tells how to interpret value: a plain number, the filler byte, a place in one of the heaps,
    // or a reference whose token is also filled in.
    enum Kind : uint8_t { Const, Pad, Str, Blob, Guid, Index } kind;
    uint32_t width;
    uint32_t value;  // as read (index columns: the stored value)
    uint32_t token;  // index columns: GetToken()
};

// A cursor over one table. Heap flags and table info must be set first, then FixWidths called, and
// only then do RowSize and Read give right results. The column members of the derived class hold
// the row read last. The pointers here are borrowed, so the metadata and heaps must outlive the
// record's use.
class MTDTableRecBase {
public:
    explicit MTDTableRecBase(uint32_t table) : m_Table(table) {}
    virtual ~MTDTableRecBase() = default;
    // Row 0x1A of Method gives 0x0600001A. The mask keeps an oversized row from changing the table
    // byte. Tables for which TokenType returns 0 give the bare row.
    virtual uint32_t RowToken(uint32_t row) const { return (row & 0xFFFFFF) + TokenType(m_Table); }
    virtual uint32_t RowSize() const = 0;
    // Decodes the row at `row` (RowSize() bytes that the caller vouches for).
    virtual const uint8_t* ReadRow(const uint8_t* row) = 0;
    // Sets index columns only. Heap columns need no step here, as their width is derived from
    // m_HeapSizes whenever it is asked for.
    virtual void FixWidths() = 0;
    // The current row's columns in row order.
    virtual void Cells(std::vector<DumpCell>& out) = 0;

    // The table listing: header block (offset from the stream start, row
    // count), one row raw or interpreted (1-based row number), and the whole
    // table, which reads every row into this record.
    virtual void DumpTableHeader(uint64_t offset, uint32_t rows);
    virtual void DumpRawRow(uint32_t row);
    virtual void DumpRow(uint32_t row);
    void DumpTable(const MetaTableInfo& info, const uint8_t* streamStart);

    // Reads row r (1-based); false outside 1..m_nRows.
    bool Read(uint32_t r);

    // Start of row 1 inside the metadata. While it is null, Read refuses all rows.
    const uint8_t* m_pRows = nullptr;
    uint32_t m_nRows = 0;
    const MetaHeap* m_pStrings = nullptr;
    const MetaHeap* m_pBlob = nullptr;
    const MetaHeap* m_pGuid = nullptr;
    // Indexed by table number and covers the other tables too, because index widths depend on
    // their row counts.
    const MetaTableInfo* m_pTableInfo = nullptr;
    uint8_t m_HeapSizes = 0;
    uint32_t m_Table;
    // Owners the listing asks for signature texts and document names.
    const CLI* m_pCli = nullptr;
    // CLI::ReadTables leaves this null, so code using it must allow for records without a PDB.
    const PPDB* m_pPdb = nullptr;

    // Example: flags 0x05 mean 4-byte string and blob columns but 2-byte GUID columns.
    uint32_t StrWidth() const { return (m_HeapSizes & 0x01) ? 4 : 2; }
    uint32_t GuidWidth() const { return (m_HeapSizes & 0x02) ? 4 : 2; }
    uint32_t BlobWidth() const { return (m_HeapSizes & 0x04) ? 4 : 2; }
};

// Column walks shared by every record class: a record lists its columns once
// in Columns(visitor) and gets size, decoding and widths from it.
template <class D, uint32_t Table>
class TableRec : public MTDTableRecBase {
public:
    // The methods below cast this to D, so D must be the very class that derives from this
    // instantiation.
    TableRec() : MTDTableRecBase(Table) {}
    uint32_t RowSize() const override;
    const uint8_t* ReadRow(const uint8_t* row) override;
    void FixWidths() override;
    void Cells(std::vector<DumpCell>& out) override;
};

// Opens the class definition, and the braces after the macro supply its body. The _Rec suffix
// keeps the class apart from index types such as ModuleRef and GenericParam.
#define CLI_REC(Name, Table) class Name##_Rec : public TableRec<Name##_Rec, Table>
// The arguments must stand in the order of the stored row, and their types decide the byte counts.
// A swapped, missing or wrongly typed column shifts what follows it in the row, and a wrong row
// size also misplaces all later tables.
#define CLI_COLS(...) template <class V> void Columns(V& v) { v(__VA_ARGS__); }

// With 2-byte heap columns a row takes 2 + 2 + 2 + 2 + 2 = 10 bytes.
CLI_REC(Module, kModule) { public: uint16_t Generation = 0; uint32_t Name = 0, Mvid = 0, EncId = 0, EncBaseId = 0;
    CLI_COLS(Generation, StrCol{Name}, GuidCol{Mvid}, GuidCol{EncId}, GuidCol{EncBaseId}) };
// The member has the same name as its type, so the type is written with CSharp:: to reach the one
// in the namespace. Other records below do the same.
CLI_REC(TypeRef, kTypeRef) { public: CSharp::ResolutionScope ResolutionScope; uint32_t TypeName = 0, TypeNamespace = 0;
    CLI_COLS(ResolutionScope, StrCol{TypeName}, StrCol{TypeNamespace}) };
// FieldList and MethodList give the first row of a run. The run ends where the next TypeDef row's
// run begins, or at the end of the target table for the last row.
CLI_REC(TypeDef, kTypeDef) { public: uint32_t Flags = 0, TypeName = 0, TypeNamespace = 0; TypeDefOrRef Extends;
    FieldTblIdx FieldList; MethodTblIdx MethodList;
    CLI_COLS(Flags, StrCol{TypeName}, StrCol{TypeNamespace}, Extends, FieldList, MethodList) };
CLI_REC(FieldPtr, kFieldPtr) { public: FieldTblIdx Field; CLI_COLS(Field) };
CLI_REC(Field, kField) { public: uint16_t Flags = 0; uint32_t Name = 0, Signature = 0;
    CLI_COLS(Flags, StrCol{Name}, BlobCol{Signature}) };
CLI_REC(MethodPtr, kMethodPtr) { public: MethodTblIdx Method; CLI_COLS(Method) };
// ImplFlags is stored before Flags. With narrow heaps and a small Param table the row takes 4 + 2
// + 2 + 2 + 2 + 2 = 14 bytes.
CLI_REC(Method, kMethod) { public: uint32_t RVA = 0; uint16_t ImplFlags = 0, Flags = 0; uint32_t Name = 0, Signature = 0;
    ParamTblIdx ParamList; CLI_COLS(RVA, ImplFlags, Flags, StrCol{Name}, BlobCol{Signature}, ParamList) };
CLI_REC(ParamPtr, kParamPtr) { public: ParamTblIdx Param; CLI_COLS(Param) };
// Sequence 0 stands for the return value and parameters count from 1, so the row's position in a
// run is not the parameter number.
CLI_REC(Param, kParam) { public: uint16_t Flags = 0, Sequence = 0; uint32_t Name = 0;
    CLI_COLS(Flags, Sequence, StrCol{Name}) };
CLI_REC(InterfaceImpl, kInterfaceImpl) { public: TypeDefTblIdx Class; TypeDefOrRef Interface; CLI_COLS(Class, Interface) };
CLI_REC(MemberRef, kMemberRef) { public: MemberRefParent Class; uint32_t Name = 0, Signature = 0;
    CLI_COLS(Class, StrCol{Name}, BlobCol{Signature}) };
// The filler byte puts Parent at byte 2. With narrow columns the row takes 1 + 1 + 2 + 2 = 6
// bytes.
CLI_REC(Constant, kConstant) { public: uint8_t Type = 0, Padding = 0; HasConstant Parent; uint32_t Value = 0;
    CLI_COLS(Type, PadCol{Padding}, Parent, BlobCol{Value}) };
CLI_REC(CustomAttribute, kCustomAttribute) { public: HasCustomAttribute Parent; CustomAttributeType Type; uint32_t Value = 0;
    CLI_COLS(Parent, Type, BlobCol{Value}) };
CLI_REC(FieldMarshal, kFieldMarshal) { public: HasFieldMarshal Parent; uint32_t NativeType = 0;
    CLI_COLS(Parent, BlobCol{NativeType}) };
CLI_REC(DeclSecurity, kDeclSecurity) { public: uint16_t Action = 0; HasDeclSecurity Parent; uint32_t PermissionSet = 0;
    CLI_COLS(Action, Parent, BlobCol{PermissionSet}) };
CLI_REC(ClassLayout, kClassLayout) { public: uint16_t PackingSize = 0; uint32_t ClassSize = 0; TypeDefTblIdx Parent;
    CLI_COLS(PackingSize, ClassSize, Parent) };
CLI_REC(FieldLayout, kFieldLayout) { public: uint32_t Offset = 0; FieldTblIdx Field; CLI_COLS(Offset, Field) };
CLI_REC(StandAloneSig, kStandAloneSig) { public: uint32_t Signature = 0; CLI_COLS(BlobCol{Signature}) };
CLI_REC(EventMap, kEventMap) { public: TypeDefTblIdx Parent; EventTblIdx EventList; CLI_COLS(Parent, EventList) };
CLI_REC(EventPtr, kEventPtr) { public: EventTblIdx Event; CLI_COLS(Event) };
CLI_REC(Event, kEvent) { public: uint16_t EventFlags = 0; uint32_t Name = 0; TypeDefOrRef EventType;
    CLI_COLS(EventFlags, StrCol{Name}, EventType) };
CLI_REC(PropertyMap, kPropertyMap) { public: TypeDefTblIdx Parent; PropertyTblIdx PropertyList;
    CLI_COLS(Parent, PropertyList) };
CLI_REC(PropertyPtr, kPropertyPtr) { public: PropertyTblIdx Property; CLI_COLS(Property) };
// Despite its name, Type is a blob column holding the property's signature, not an index into a
// type table.
CLI_REC(Property, kProperty) { public: uint16_t PropFlags = 0; uint32_t Name = 0, Type = 0;
    CLI_COLS(PropFlags, StrCol{Name}, BlobCol{Type}) };
CLI_REC(MethodSemantics, kMethodSemantics) { public: uint16_t Semantics = 0; MethodTblIdx Method; HasSemantic Association;
    CLI_COLS(Semantics, Method, Association) };
CLI_REC(MethodImpl, kMethodImpl) { public: TypeDefTblIdx Class; MethodDefOrRef MethodBody, MethodDeclaration;
    CLI_COLS(Class, MethodBody, MethodDeclaration) };
CLI_REC(ModuleRef, kModuleRef) { public: uint32_t Name = 0; CLI_COLS(StrCol{Name}) };
CLI_REC(TypeSpec, kTypeSpec) { public: uint32_t Signature = 0; CLI_COLS(BlobCol{Signature}) };
CLI_REC(ImplMap, kImplMap) { public: uint16_t MappingFlags = 0; CSharp::MemberForwarded MemberForwarded; uint32_t ImportName = 0;
    CSharp::ModuleRef ImportScope; CLI_COLS(MappingFlags, MemberForwarded, StrCol{ImportName}, ImportScope) };
CLI_REC(FieldRVA, kFieldRVA) { public: uint32_t RVA = 0; FieldTblIdx Field; CLI_COLS(RVA, Field) };
// Token is stored as a full 32-bit token, so it is a plain number and not an index column of
// varying width.
CLI_REC(ENCLog, kENCLog) { public: uint32_t Token = 0, FuncCode = 0; CLI_COLS(Token, FuncCode) };
CLI_REC(ENCMap, kENCMap) { public: uint32_t Token = 0; CLI_COLS(Token) };
// The four version parts are 16 bits each. With narrow heaps the row takes 4 + 8 + 4 + 2 + 2 + 2 =
// 22 bytes.
CLI_REC(Assembly, kAssembly) { public: uint32_t HashAlgId = 0; uint16_t MajorVersion = 0, MinorVersion = 0, BuildNumber = 0,
    RevisionNumber = 0; uint32_t Flags = 0, PublicKey = 0, Name = 0, Culture = 0;
    CLI_COLS(HashAlgId, MajorVersion, MinorVersion, BuildNumber, RevisionNumber, Flags, BlobCol{PublicKey}, StrCol{Name},
             StrCol{Culture}) };
CLI_REC(AssemblyProcessor, kAssemblyProcessor) { public: uint32_t Processor = 0; CLI_COLS(Processor) };
CLI_REC(AssemblyOS, kAssemblyOS) { public: uint32_t OSPlatformID = 0, OSMajorVersion = 0, OSMinorVersion = 0;
    CLI_COLS(OSPlatformID, OSMajorVersion, OSMinorVersion) };
CLI_REC(AssemblyRef, kAssemblyRef) { public: uint16_t MajorVersion = 0, MinorVersion = 0, BuildNumber = 0, RevisionNumber = 0;
    uint32_t Flags = 0, PublicKeyOrToken = 0, Name = 0, Culture = 0, HashValue = 0;
    CLI_COLS(MajorVersion, MinorVersion, BuildNumber, RevisionNumber, Flags, BlobCol{PublicKeyOrToken}, StrCol{Name},
             StrCol{Culture}, BlobCol{HashValue}) };
CLI_REC(AssemblyRefProcessor, kAssemblyRefProcessor) { public: uint32_t Processor = 0; AssemblyRefTblIdx AssemblyRef;
    CLI_COLS(Processor, AssemblyRef) };
CLI_REC(AssemblyRefOS, kAssemblyRefOS) { public: uint32_t OSPlatformID = 0, OSMajorVersion = 0, OSMinorVersion = 0;
    AssemblyRefTblIdx AssemblyRef; CLI_COLS(OSPlatformID, OSMajorVersion, OSMinorVersion, AssemblyRef) };
CLI_REC(File, kFile) { public: uint32_t Flags = 0, Name = 0, HashValue = 0; CLI_COLS(Flags, StrCol{Name}, BlobCol{HashValue}) };
// TypeDefId refers to a row in another module, so it is a plain 4-byte value that does not depend
// on this module's row counts.
CLI_REC(ExportedType, kExportedType) { public: uint32_t Flags = 0, TypeDefId = 0, TypeName = 0, TypeNamespace = 0;
    CSharp::Implementation Implementation;
    CLI_COLS(Flags, TypeDefId, StrCol{TypeName}, StrCol{TypeNamespace}, Implementation) };
CLI_REC(ManifestResource, kManifestResource) { public: uint32_t Offset = 0, Flags = 0, Name = 0;
    CSharp::Implementation Implementation; CLI_COLS(Offset, Flags, StrCol{Name}, Implementation) };
CLI_REC(NestedClass, kNestedClass) { public: TypeDefTblIdx NestedClass, EnclosingClass; CLI_COLS(NestedClass, EnclosingClass) };
CLI_REC(GenericParam, kGenericParam) { public:
    ~GenericParam_Rec() override { m_OwnerFirstRowMap.clear(); }
    // Not listed in CLI_COLS, so it takes no part in the row size or decoding, and Read leaves it
    // untouched.
    std::unordered_map<uint32_t, uint32_t> m_OwnerFirstRowMap;
    uint16_t Number = 0, Flags = 0; TypeOrMethodDef Owner; uint32_t Name = 0;
    CLI_COLS(Number, Flags, Owner, StrCol{Name}) };
CLI_REC(MethodSpec, kMethodSpec) { public: MethodDefOrRef Method; uint32_t Instantiation = 0;
    CLI_COLS(Method, BlobCol{Instantiation}) };
// Here the qualified name is the index type into the GenericParam table, not the record class
// GenericParam_Rec.
CLI_REC(GenericParamConstraint, kGenericParamConstraint) { public: CSharp::GenericParam Owner; TypeDefOrRef Constraint;
    CLI_COLS(Owner, Constraint) };

#undef CLI_COLS
#undef CLI_REC

// Column walkers.
struct RowSizeWalk {
    // Supplies the heap widths; the index widths come from the columns themselves.
    const MTDTableRecBase& rec;
    uint32_t size = 0;
    void one(uint8_t&) { size += 1; }
    void one(uint16_t&) { size += 2; }
    void one(uint32_t&) { size += 4; }
    // Index structs such as TypeDefOrRef bind here through their base class, so a new coded index
    // needs no overload of its own.
    void one(CodedIndex& c) { size += c.m_Width; }
    void one(SimpleIndex& c) { size += c.m_Width; }
    void one(StrCol) { size += rec.StrWidth(); }
    void one(BlobCol) { size += rec.BlobWidth(); }
    void one(GuidCol) { size += rec.GuidWidth(); }
    void one(PadCol) { size += 1; }
    template <class... T> void operator()(T&&... cols) { (one(cols), ...); }
};

struct ReadRowWalk {
    const MTDTableRecBase& rec;
    platform::ByteCursor c;
    // Widths are 2 or 4, and the result is widened to 32 bits in both cases.
    uint32_t col(uint32_t width) { return static_cast<uint32_t>(c.UN(width)); }
    void one(uint8_t& v) { v = c.U8(); }
    void one(uint16_t& v) { v = c.U16LE(); }
    void one(uint32_t& v) { v = c.U32LE(); }
    // Stores the raw value only; the tag is removed later by GetToken.
    void one(CodedIndex& x) { x.m_Value = col(x.m_Width); }
    void one(SimpleIndex& x) { x.m_Value = col(x.m_Width); }
    void one(StrCol x) { x.v = col(rec.StrWidth()); }
    void one(BlobCol x) { x.v = col(rec.BlobWidth()); }
    void one(GuidCol x) { x.v = col(rec.GuidWidth()); }
    // The filler must be consumed even though it has no meaning, or Parent would be read one byte
    // too early.
    void one(PadCol x) { x.v = c.U8(); }
    // The comma fold runs from left to right, which makes the cursor advance in column order.
    template <class... T> void operator()(T&&... cols) { (one(cols), ...); }
};

struct WidthWalk {
    // Must not be null, as SetWidth indexes it directly.
    const MetaTableInfo* info;
    template <class T> void one(T& col) {
        // Plain integers and heap tags have no SetWidth, so if constexpr drops the call for them
        // at compile time.
        if constexpr (std::is_base_of_v<CodedIndex, T> || std::is_base_of_v<SimpleIndex, T>) col.SetWidth(info);
    }
    template <class... T> void operator()(T&&... cols) { (one(cols), ...); }
};

struct CellWalk {
    const MTDTableRecBase& rec;
    std::vector<DumpCell>& out;
    // Cells that are not index columns carry token 0.
    void one(uint8_t& v) { out.push_back({DumpCell::Const, 1, v, 0}); }
    void one(uint16_t& v) { out.push_back({DumpCell::Const, 2, v, 0}); }
    void one(uint32_t& v) { out.push_back({DumpCell::Const, 4, v, 0}); }
    // Keeps both forms, the stored value and the token decoded from it, so a listing need not know
    // the coded kind.
    void one(CodedIndex& x) { out.push_back({DumpCell::Index, x.m_Width, x.m_Value, x.GetToken()}); }
    void one(SimpleIndex& x) { out.push_back({DumpCell::Index, x.m_Width, x.m_Value, x.GetToken()}); }
    void one(StrCol x) { out.push_back({DumpCell::Str, rec.StrWidth(), x.v, 0}); }
    void one(BlobCol x) { out.push_back({DumpCell::Blob, rec.BlobWidth(), x.v, 0}); }
    void one(GuidCol x) { out.push_back({DumpCell::Guid, rec.GuidWidth(), x.v, 0}); }
    void one(PadCol x) { out.push_back({DumpCell::Pad, 1, x.v, 0}); }
    template <class... T> void operator()(T&&... cols) { (one(cols), ...); }
};

template <class D, uint32_t Table>
uint32_t TableRec<D, Table>::RowSize() const {
    RowSizeWalk w{*this};
    // Columns is not const because the reading walkers write through it. The cast is acceptable
    // here since RowSizeWalk only looks at types and widths.
    const_cast<D*>(static_cast<const D*>(this))->Columns(w);
    return w.size;
}

template <class D, uint32_t Table>
const uint8_t* TableRec<D, Table>::ReadRow(const uint8_t* row) {
    // The cursor is limited to one row's bytes, counted with the current widths, so FixWidths must
    // have run.
    ReadRowWalk w{*this, platform::ByteCursor(row, RowSize())};
    static_cast<D*>(this)->Columns(w);
    // Points just past the row, which is where the next one starts.
    return row + w.c.offset();
}

template <class D, uint32_t Table>
void TableRec<D, Table>::FixWidths() {
    // m_pTableInfo must already be set and hold the final row counts. If the counts change, this
    // has to run again before more rows are read.
    WidthWalk w{m_pTableInfo};
    static_cast<D*>(this)->Columns(w);
}

template <class D, uint32_t Table>
void TableRec<D, Table>::Cells(std::vector<DumpCell>& out) {
    // Clearing first lets one vector be reused from row to row. The cells show the record's
    // current members, so the wanted row has to be read beforehand.
    out.clear();
    CellWalk w{*this, out};
    static_cast<D*>(this)->Columns(w);
}

}  // namespace CSharp
