/*
 * Decodes the metadata table stream and turns stored index values into tokens and token texts.
 * ReadTables takes the row counts from the stream header, then gives one record object per table
 * its heaps, column widths and place in the metadata. The steps depend on each other: row counts
 * decide index widths, widths decide row sizes, and row sizes decide where the next table starts.
 * Afterwards a record acts as a cursor whose Read decodes one row into its members. The heaps must
 * exist before ReadTables runs, because the records receive plain pointers to them.
 */
#include "cil/cli_tables.h"
#include "cil/cli_dump.h"

#include "platform/archive.h"

#include <algorithm>
#include <cstdio>

namespace CSharp {

using platform::ByteCursor;

// Table 0x06 gives 0x06000000, and the portable PDB tables 0x30 to 0x37 are shifted the same way.
// Numbers above 0x38 give 0.
uint32_t TokenType(uint32_t table) {
    switch (table) {
    case kFieldPtr: case kMethodPtr: case kParamPtr: case kEventPtr: case kPropertyPtr: case kENCLog: case kENCMap:
    case 0x2D: case 0x2E: case 0x2F:
        return 0;
    default:
        break;
    }
    if (table < 0x38) return table << 24;
    if (table == 0x38) return kNoTableToken;
    return 0;
}

// The position in the list is the table number. The three "ERROR" entries fill 0x2D to 0x2F so
// that "Document" lands on 0x30; inserting or dropping a name would shift all those after it.
const char* TokenTableName(uint32_t token) {
    static const char* const kNames[] = {
        "Module", "TypeRef", "TypeDef", "FieldPtr", "Field", "MethodPtr", "Method", "ParamPtr", "Param",
        "InterfaceImpl", "MemberRef", "Constant", "CustomAttribute", "FieldMarshal", "DeclSecurity",
        "ClassLayout", "FieldLayout", "StandAloneSig", "EventMap", "EventPtr", "Event", "PropertyMap",
        "PropertyPtr", "Property", "MethodSemantics", "MethodImpl", "ModuleRef", "TypeSpec", "ImplMap",
        "FieldRVA", "ENCLog", "ENCMap", "Assembly", "AssemblyProcessor", "AssemblyOS", "AssemblyRef",
        "AssemblyRefProcessor", "AssemblyRefOS", "File", "ExportedType", "ManifestResource", "NestedClass",
        "GenericParam", "MethodSpec", "GenericParamConstraint", "ERROR", "ERROR", "ERROR", "Document",
        "MethodDebugInf", "LocalScope", "LocalVariable", "LocalConstant", "ImportScope", "StateMachineMethod",
        "CustomDebugInf"};
    uint32_t t = token >> 24;
    // Top bytes past the list, among them the 0xFF of kNoTableToken, also give "ERROR".
    return t < sizeof kNames / sizeof kNames[0] ? kNames[t] : "ERROR";
}

// The row is printed in hex without leading zeros: 0x0600001A becomes "Method#1a".
std::string TokenText(uint32_t token) {
    char num[16];
    std::snprintf(num, sizeof num, "%x", token & 0xFFFFFF);
    return std::string(TokenTableName(token)) + "#" + num;
}

namespace {

// Describes one coded-index layout: the low tagBits of a value pick an entry of tables and the
// rest is the row. Unlisted entries are zero, which equals kModule, so count is needed to tell
// them from real ones.
struct CodedKind {
    uint32_t tagBits;
    uint32_t count;
    uint8_t tables[32];  // kNoTable where a tag names no table
};

constexpr uint8_t N = kNoTable;

// Indexed by m_Kind - 1.
const CodedKind kKinds[14] = {
    {2, 3, {kTypeDef, kTypeRef, kTypeSpec}},
    {2, 3, {kField, kParam, kProperty}},
    {5, 22, {kMethod, kField, kTypeRef, kTypeDef, kParam, kInterfaceImpl, kMemberRef, kModule, kDeclSecurity,
             kProperty, kEvent, kStandAloneSig, kModuleRef, kTypeSpec, kAssembly, kAssemblyRef, kFile,
             kExportedType, kManifestResource, kGenericParam, kGenericParamConstraint, kMethodSpec}},
    {1, 2, {kField, kParam}},
    {2, 3, {kTypeDef, kMethod, kAssembly}},
    {3, 5, {kTypeDef, kTypeRef, kModuleRef, kMethod, kTypeSpec}},
    {1, 2, {kEvent, kProperty}},
    {1, 2, {kMethod, kMemberRef}},
    {1, 2, {kField, kMethod}},
    {2, 3, {kFile, kAssemblyRef, kExportedType}},
    {3, 5, {N, N, kMethod, kMemberRef, N}},
    {2, 4, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
    {1, 2, {kTypeDef, kMethod}},
    // HasCustomDebugInformation of the portable PDB: the custom-attribute
    // targets, then Document, LocalScope, LocalVariable, LocalConstant, ImportScope.
    {5, 27, {kMethod, kField, kTypeRef, kTypeDef, kParam, kInterfaceImpl, kMemberRef, kModule, kDeclSecurity,
             kProperty, kEvent, kStandAloneSig, kModuleRef, kTypeSpec, kAssembly, kAssemblyRef, kFile,
             kExportedType, kManifestResource, kGenericParam, kGenericParamConstraint, kMethodSpec, 0x30, 0x32,
             0x33, 0x34, 0x35}},
};

// A kind outside 1..14 falls back to the layout of kind 1 and so never indexes past the array.
const CodedKind& KindOf(uint32_t kind) { return kKinds[(kind >= 1 && kind <= 14 ? kind : 1) - 1]; }

}  // namespace

CodedIndex::CodedIndex(uint32_t kind) : m_Kind(kind), m_TagBits(KindOf(kind).tagBits) {}

// Example for kind 1: value 0x0D is binary 1101, so the tag is 1 (TypeRef), the row is 3 and the
// token is 0x01000003. Value 0 gives 0x02000000, so a null reference shows in the low 24 bits, not
// as a zero token.
uint32_t CodedIndex::Decode(uint32_t kind, uint32_t value) {
    const CodedKind& k = KindOf(kind);
    uint32_t tag = value & ((1u << k.tagBits) - 1);
    uint32_t row = value >> k.tagBits;
    // A tag past the kind's list names no table.
    uint32_t table = tag < k.count ? k.tables[tag] : uint32_t{kNoTable};
    return (table == kNoTable ? kNoTableToken : TokenType(table)) + row;
}

uint32_t CodedIndex::GetToken() const { return Decode(m_Kind, m_Value); }

// One width serves the whole column, so the largest of the candidate tables decides it. The info
// array needs an entry for each table the kind lists, up to 0x35 for kind 14.
void CodedIndex::SetWidth(const MetaTableInfo* info) {
    const CodedKind& k = KindOf(m_Kind);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < k.count; ++i)
        if (k.tables[i] != kNoTable) largest = std::max(largest, info[k.tables[i]].nRows);
    // The tag takes bits away from the row. With 2 tag bits, 16383 rows still fit in 2 bytes and
    // 16384 rows need 4.
    m_Width = largest < (1u << (16 - k.tagBits)) ? 2 : 4;
}

void SimpleIndex::SetWidth(const MetaTableInfo* info) {
    m_nTargetRows = info[m_Target].nRows;
    // Without a tag all 16 bits hold the row: 65535 rows take 2 bytes, 65536 take 4.
    m_Width = m_nTargetRows < 0x10000 ? 2 : 4;
}

uint32_t DecodeTypeDefOrRef(uint32_t value) { return CodedIndex::Decode(1, value); }

bool MTDTableRecBase::Read(uint32_t r) {
    if (r < 1 || r > m_nRows || !m_pRows) return false;
    // Overwrites the columns of the row read before. Widening to size_t first keeps the offset of
    // a far row from wrapping at 32 bits on a 64-bit build.
    ReadRow(m_pRows + static_cast<size_t>(RowSize()) * (r - 1));
    return true;
}

namespace {

template <class T>
T* Make(std::unique_ptr<T>& slot) {
    // Refilling a slot destroys its previous record, so pointers to records from an earlier
    // ReadTables call become invalid.
    slot = std::make_unique<T>();
    return slot.get();
}

}  // namespace

// Clears the lookup pointers and the row counts only; the record objects stay owned by their
// slots.
void CLI::ResetTables() {
    for (auto& r : m_Recs) r = nullptr;
    for (auto& t : m_TableInfo) t = {};
}

bool CLI::ReadTables(const uint8_t* streamHeader) {
    ResetTables();
    if (!streamHeader || !m_pMetaData || !m_pMetaDataEnd || m_pMetaData >= m_pMetaDataEnd) return false;
    size_t mdSize = static_cast<size_t>(m_pMetaDataEnd - m_pMetaData);
    // A stream header starts with two 32-bit values, offset and size. Only the offset is read
    // here, and later limits are taken from the end of the metadata.
    if (streamHeader < m_pMetaData || streamHeader + 8 > m_pMetaDataEnd) return false;
    ByteCursor sh(streamHeader, 8);
    uint32_t offset = sh.U32LE();
    if (offset >= mdSize) return false;
    m_pTableHeader = m_pMetaData + offset;
    ByteCursor c(m_pTableHeader, mdSize - offset);
    uint32_t reserved = c.U32LE();
    uint8_t major = c.U8();
    uint8_t minor = c.U8();
    m_HeapSizes = c.U8();
    const uint8_t reserved1 = c.U8();  // Compilers write 1, 0x10 or 0x0A here and the runtime loads them all: not tested.
    m_Valid = c.U64LE();
    m_Sorted = c.U64LE();
    if (!c || reserved != 0 || major != 2 || minor != 0) return false;
    // Counts are stored only for tables whose bit is set, in ascending table order. With m_Valid
    // 0x47 four counts follow, for tables 0, 1, 2 and 6; other tables keep 0 rows.
    for (uint32_t t = 0; t < kTableCount; ++t)
        if (m_Valid & (uint64_t{1} << t)) m_TableInfo[t].nRows = c.U32LE();
    if (!c) {
        ResetTables();
        return false;
    }
    if (TraceOn(0x2000 | 0x4000)) {
        uint32_t rows[kTableCount];
        for (uint32_t t = 0; t < kTableCount; ++t) rows[t] = m_TableInfo[t].nRows;
        DumpTableStreamHeader(reserved, major, minor, m_HeapSizes, reserved1, m_Valid, m_Sorted, rows, kTableCount - 1);
    }

    // The order must match the table numbers, since the loop below uses the same index for m_Recs
    // and m_TableInfo.
    MTDTableRecBase* recs[kTableCount] = {
        Make(m_pModuleRec), Make(m_pTypeRefRec), Make(m_pTypeDefRec), Make(m_pFieldPtrRec), Make(m_pFieldRec),
        Make(m_pMethodPtrRec), Make(m_pMethodRec), Make(m_pParamPtrRec), Make(m_pParamRec),
        Make(m_pInterfaceImplRec), Make(m_pMemberRefRec), Make(m_pConstantRec), Make(m_pCustomAttributeRec),
        Make(m_pFieldMarshalRec), Make(m_pDeclSecurityRec), Make(m_pClassLayoutRec), Make(m_pFieldLayoutRec),
        Make(m_pStandAloneSigRec), Make(m_pEventMapRec), Make(m_pEventPtrRec), Make(m_pEventRec),
        Make(m_pPropertyMapRec), Make(m_pPropertyPtrRec), Make(m_pPropertyRec), Make(m_pMethodSemanticsRec),
        Make(m_pMethodImplRec), Make(m_pModuleRefRec), Make(m_pTypeSpecRec), Make(m_pImplMapRec),
        Make(m_pFieldRVARec), Make(m_pENCLogRec), Make(m_pENCMapRec), Make(m_pAssemblyRec),
        Make(m_pAssemblyProcessorRec), Make(m_pAssemblyOSRec), Make(m_pAssemblyRefRec),
        Make(m_pAssemblyRefProcessorRec), Make(m_pAssemblyRefOSRec), Make(m_pFileRec), Make(m_pExportedTypeRec),
        Make(m_pManifestResourceRec), Make(m_pNestedClassRec), Make(m_pGenericParamRec), Make(m_pMethodSpecRec),
        Make(m_pGenericParamConstraintRec)};

    // Tables follow the counts back to back; none may reach past the metadata.
    uint64_t pos = offset + c.offset();
    // All row counts are already known here, which matters because a table can refer to later
    // ones: TypeDef has index columns into Field and Method.
    for (uint32_t t = 0; t < kTableCount; ++t) {
        MTDTableRecBase* rec = recs[t];
        m_Recs[t] = rec;
        rec->m_HeapSizes = m_HeapSizes;
        rec->m_pStrings = m_pStringHeap.get();
        rec->m_pBlob = m_pBlobHeap.get();
        rec->m_pGuid = m_pGuidHeap.get();
        rec->m_pTableInfo = m_TableInfo;
        rec->m_pCli = this;
        // Must follow the assignment of m_pTableInfo and precede RowSize, which adds up the widths
        // set here.
        rec->FixWidths();
        // Computed in 64 bits so that a huge row count cannot wrap and slip past the limit test.
        uint64_t bytes = static_cast<uint64_t>(rec->RowSize()) * m_TableInfo[t].nRows;
        if (pos + bytes > mdSize) {
            ResetTables();
            return false;
        }
        m_TableInfo[t].rows = m_pMetaData + pos;
        rec->m_pRows = m_TableInfo[t].rows;
        rec->m_nRows = m_TableInfo[t].nRows;
        pos += bytes;
        // Records of higher tables are still null in m_Recs at this point. The listing can move
        // this record to another row, so users select theirs with Read.
        rec->DumpTable(m_TableInfo[t], m_pTableHeader);
    }
    return true;
}

}  // namespace CSharp
