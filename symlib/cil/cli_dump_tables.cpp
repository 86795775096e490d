// The per-table texts of the metadata listing: one row of texts per table
// (column lines, raw-row and interpreted-row formats), filled from the
// record's current row by a small formatter over its cells.
#include "cil/cli_dump.h"
#include "cil/cli_image.h"
#include "cil/cli_tables.h"
#include "cil/ppdb.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace CSharp {

namespace {

struct TableTexts {
    uint8_t table;
    bool twoBlanks;  // two blanks after the header line's colon
    const char* columns[10];
    const char* raw;
    const char* row;
    const char* row2;  // second form, where the table has one
};

const TableTexts kTexts[] = {
    {0x00, false,
     {"//   col  0:  Generation   oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  Name         oCol: 2, cbCol:%d, string \n",
      "//   col  2:  Mvid         oCol: %d, cbCol:%d, GUID \n",
      "//   col  3:  EncId        oCol: %d, cbCol:%d, GUID \n",
      "//   col  4:  EncBaseId    oCol: %d, cbCol:%d, GUID \n"},
     "//%4x == 0:%04x, 1:string#%lx, 2:guid#%lx, 3:guid#%lx, 4:guid#%lx\n",
     "// Module#%x:\t\"%s\"\n",
     nullptr},
    {0x01, false,
     {"//   col  0:  ResolutionScope oCol: 0, cbCol:%d, ResolutionScope\n",
      "//   col  1:  Name         oCol: %d, cbCol:%d, string \n",
      "//   col  2:  Namespace    oCol: %d, cbCol:%d, string \n"},
     "//%4x == 0:ResolutionScope[%08lx], 1:string#%lx, 2:string#%lx\n",
     "// TypeRef#%x:\tResolutionScope %s, \"%s.%s\"\n",
     "// TypeRef#%x:\tResolutionScope %s, \"%s\"\n"},
    {0x02, false,
     {"//   col  0:  Flags        oCol: 0, cbCol: 4, ULONG \n",
      "//   col  1:  Name         oCol: 4, cbCol:%d, string \n",
      "//   col  2:  Namespace    oCol:%2x, cbCol:%d, string \n",
      "//   col  3:  Extends      oCol:%2x, cbCol:%d, TypeDefOrRef\n",
      "//   col  4:  FieldList    oCol:%2x, cbCol:%d, Field  \n",
      "//   col  5:  MethodList   oCol:%2x, cbCol:%d, Method \n"},
     "//%4x == 0:%08lx, 1:string#%lx, 2:string#%lx, 3:TypeDefOrRef[%08lx], 4:Field[%lx], 5:Method[%lx]\n",
     "// TypeDef#%x:\tFlags %08lx, \"%s.%s\",  Extends %s, FieldList %s, MethodList %s\n",
     "// TypeDef#%x:\tFlags %08lx, \"%s\",  Extends %s, FieldList %s, MethodList %s\n"},
    {0x03, false,
     {"//   col  0:  Field        oCol: 0, cbCol:%d, Field  \n"},
     "//%4x == 0:Field[%lx]\n",
     "// FieldPtr#%x:\t %s\n",
     nullptr},
    {0x04, false,
     {"//   col  0:  Flags        oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  Name         oCol: 2, cbCol:%d, string \n",
      "//   col  2:  Signature    oCol: %d, cbCol:%d, blob \n"},
     "//%4x == 0:%04x, 1:string#%lx, 2:blob#%lx\n",
     "// Field#%x:\tFlags %02x, \"%s\", Signature blob#%lx\n",
     nullptr},
    {0x05, false,
     {"//   col  0:  Method       oCol: 0, cbCol:%d, Method  \n"},
     "//%4x == 0:Method[%lx]\n",
     "// MethodPtr#%x:\t%s \n",
     nullptr},
    {0x06, false,
     {"//   col  0:  RVA          oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:  ImplFlags    oCol: 4, cbCol:2, USHORT \n",
      "//   col  2:  Flags        oCol: 6, cbCol:2, USHORT \n",
      "//   col  3:  Name         oCol: 8, cbCol:%d, string\n",
      "//   col  4:  Signature    oCol:%2x, cbCol:%d, blob   \n",
      "//   col  5:  ParamList    oCol:%2x, cbCol:%d, Param  \n"},
     "//%4x == 0:%08lx, 1:%04x, 2:%04x, 3:string#%lx, 4:blob#%lx, 5:Param[%lx]\n",
     "// Method#%x:\tRVA %08x, ImplFlags %04x, Flags %04x, \"%s\", Signature blob#%lx, ParamList %s\n",
     nullptr},
    {0x07, false,
     {"//   col  0:  Param        oCol: 0, cbCol:%d, Param  \n"},
     "//%4x == 0:Param[%lx]\n",
     "// ParamPtr#%x:\t %s\n",
     nullptr},
    {0x08, false,
     {"//   col  0:  Flags        oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  Sequence     oCol: 2, cbCol:2, USHORT \n",
      "//   col  2:  Name         oCol: 4, cbCol:%d, string \n"},
     "//%4x == 0:%04x, 1:%04x, 2:string#%lx\n",
     "// Param#%x:\t Flags %04x, Sequence %04x, \"%s\"\n",
     nullptr},
    {0x09, false,
     {"//   col  0:  Class        oCol: 0, cbCol:%d, TypeDefTblIdx \n",
      "//   col  1:  Interface    oCol:%2x, cbCol:%d, TypeDefOrRef \n"},
     "//%4x == 0:TypeDef[%08lx], 1:TypeDefOrRef[%08lx]\n",
     "// InterfaceImpl#%x:\t Class %s, Interface %s\n",
     nullptr},
    {0x0A, false,
     {"//   col  0:  Class     oCol: 0, cbCol:%d, MemberRefParent \n",
      "//   col  1:  Name      oCol:%2x, cbCol:%d, StringTblIdx \n",
      "//   col  2:  Signature oCol:%2x, cbCol:%d, BlobTblIdx \n"},
     "//%4x == 0:MemberRefParent[%08lx], 1:string#%lx, 2:blob#%lx\n",
     "// MemberRef#%x:\tClass %s, \"%s\", Signature blob#%lx\n",
     nullptr},
    {0x0B, false,
     {"//   col  0:  Type     oCol: 0, cbCol:1, BYTE \n",
      "//   col  1:* Parent   oCol: 2, cbCol:%d, HasConstant \n",
      "//   col  2:  Value    oCol:%2x, cbCol:%d, blob \n"},
     "//%4x == 0:%02x, 1:HasConstant[%08lx], 2:blob#%lx\n",
     "// Constant#%x:\t Type %02x, Parent %s, Value blob#%lx\n",
     nullptr},
    {0x0C, false,
     {"//   col  0:* Parent       oCol: 0, cbCol:%d, HasCustomAttribute\n",
      "//   col  1:  Type         oCol:%2x, cbCol:%d, CustomAttributeType\n",
      "//   col  2:  Value        oCol:%2x, cbCol:%d, blob   \n"},
     "//%4x == 0:HasCustomAttribute[%08lx], 1:CustomAttributeType[%08lx], 2:blob#%lx\n",
     "// CustomAttribute#%x:\t Parent %s, Type %s, Value blob#%lx\n",
     nullptr},
    {0x0D, false,
     {"//   col  0:* Parent       oCol: 0, cbCol:%d, HasFieldMarshal\n",
      "//   col  1:  NativeType   oCol:%2x, cbCol:%d, blob   \n"},
     "//%4x == 0:HasFieldMarshal[%08lx], 1:blob#%lx\n",
     "// FieldMarshal#%x:\t Parent %s, NativeType blob#%lx\n",
     nullptr},
    {0x0E, false,
     {"//   col  0:  Action        oCol: 0,  cbCol:2, short  \n",
      "//   col  1:* Parent        oCol: 2,  cbCol:%d, HasDeclSecurity\n",
      "//   col  2:  PermissionSet oCol:%2x, cbCol:%d, blob   \n"},
     "//%4x == 0:%04x, 1:HasDeclSecurity[%08lx], 2:blob#%lx\n",
     "// DeclSecurity#%x:\t Action %04x, Parent %s, PermissionSet blob#%lx\n",
     nullptr},
    {0x0F, false,
     {"//   col  0:  PackingSize  oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  ClassSize    oCol: 2, cbCol:4, ULONG  \n",
      "//   col  2:* Parent       oCol: 6, cbCol:%d, TypeDef\n"},
     "//%4x == 0:%04x, 1:%08lx, 2:TypeDef[%08lx]\n",
     "// ClassLayout#%x:\t PackingSize %04x, ClassSize %04x, Parent %s\n",
     nullptr},
    {0x10, false,
     {"//   col  0:  OffSet       oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:* Field        oCol: 4, cbCol:%d, Field  \n"},
     "//%4x == 0:%08lx, 1:Field[%08lx]\n",
     "// FieldLayout#%x:\t OffSet %08x, %s\n",
     nullptr},
    {0x11, false,
     {"//   col  0:  Signature       oCol: 0, cbCol:%d, blob  \n"},
     "//%4x == 0:blob#%lx\n",
     "// StandAloneSig#%x:\t Signature blob#%lx Local\n",
     "// StandAloneSig#%x:\t Signature blob#%lx Method\n"},
    {0x12, false,
     {"//   col  0:  Parent       oCol: 0, cbCol:%d, TypeDef\n",
      "//   col  1:  EventList    oCol:%2x, cbCol:%d, Event  \n"},
     "//%4x == 0:TypeDef[%08lx], 1:Event[%08lx]\n",
     "// EventMap#%x:\t Parent %s, EventList %s\n",
     nullptr},
    {0x13, false,
     {"//   col  0:  Event    oCol: 0, cbCol:%d, Event  \n"},
     "//%4x == 0:Event[%08lx]\n",
     "// EventPtr#%x:\t %s\n",
     nullptr},
    {0x14, false,
     {"//   col  0:  EventFlags   oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  Name         oCol: 2, cbCol:%d, string \n",
      "//   col  2:  EventType    oCol: %d, cbCol:%d, TypeDefOrRef\n"},
     "//%4x == 0:%04x, 1:string#%lx, 2:TypeDefOrRef[%08lx]\n",
     "// Event#%x:\t EventFlags %04x, \"%s\", EventType %s\n",
     nullptr},
    {0x15, false,
     {"//   col  0:  Parent       oCol: 0, cbCol:%d, TypeDef\n",
      "//   col  1:  PropertyList oCol:%2x, cbCol:%d, Property\n"},
     "//%4x == 0:TypeDef[%08lx], 1:Property[%08lx]\n",
     "// PropertyMap#%x:\t Parent %s, PropertyList %s\n",
     nullptr},
    {0x16, false,
     {"//   col  0:  Property    oCol: 0, cbCol:%d, Property  \n"},
     "//%4x == 0:Property[%08lx]\n",
     "// PropertyPtr#%x:\t  %s\n",
     nullptr},
    {0x17, false,
     {"//   col  0:  PropFlags   oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  Name        oCol: 2, cbCol:%d, string \n",
      "//   col  2:  Type        oCol: %d, cbCol:%d, blob   \n"},
     "//%4x == 0:%04x, 1:string#%08lx, 2:blob#%lx\n",
     "// Property#%x:\t PropFlags %04x, \"%s\", Type blob#%lx\n",
     nullptr},
    {0x18, false,
     {"//   col  0:  Semantic     oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  Method       oCol: 2, cbCol:%d, Method \n",
      "//   col  2:* Association  oCol:%2x, cbCol:%d, HasSemantic\n"},
     "//%4x == 0:%04x, 1:Method[%08lx], 2:HasSemantic[%08lx]\n",
     "// MethodSemantics#%x:\t Semantic %04x, %s, Association %s\n",
     nullptr},
    {0x19, false,
     {"//   col  0:* Class        oCol: 0, cbCol:%d, TypeDef\n",
      "//   col  1:  MethodBody   oCol:%2x, cbCol:%d, MethodDefOrRef\n",
      "//   col  2:  MethodDeclaration oCol:%2x, cbCol:%d, MethodDefOrRef\n"},
     "//%4x == 0:TypeDef[%08lx], 1:MethodDefOrRef[%08lx], 2:MethodDefOrRef[%08lx]\n",
     "// MethodImpl#%x:\t Class %s, MethodBody %s, MethodDeclaration %s\n",
     nullptr},
    {0x1A, false,
     {"//   col  0:  Name         oCol: 0, cbCol:%d, string \n"},
     "//%4x == 0:string#%lx\n",
     "// ModuleRef#%x:\t \"%s\"\n",
     nullptr},
    {0x1B, false,
     {"//   col  0:  Signature       oCol: 0, cbCol:%d, blob  \n"},
     "//%4x == 0:blob#%lx\n",
     "// TypeSpec#%x:\t Signature blob#%lx (%s) \n",
     nullptr},
    {0x1C, false,
     {"//   col  0:  MappingFlags oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:* MemberForwarded oCol: 2, cbCol:%d, MemberForwarded\n",
      "//   col  2:  ImportName   oCol:%2x, cbCol:%d, string \n",
      "//   col  3:  ImportScope  oCol:%2x, cbCol:%d, ModuleRef\n"},
     "//%4x == 0:%04x, 1:MemberForwarded[%08lx], 2:string#%lx, 3:ModuleRef[%08lx]\n",
     "// ImplMap#%x:\t MappingFlags %04x, MemberForwarded %s, \"%s\", ImportScope %s\n",
     nullptr},
    {0x1D, false,
     {"//   col  0:  RVA          oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:* Field        oCol: 4, cbCol:%d, Field  \n"},
     "//%4x == 0:%08lx, 1:Field[%08lx]\n",
     "// FieldRVA#%x:\t RVA %08lx, %s\n",
     nullptr},
    {0x1E, false,
     {"//   col  0:  Token        oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:  FuncCode     oCol: 4, cbCol:4, ULONG  \n"},
     "//%4x == 0:%08lx, 1:%08lx\n",
     "// ENCLog#%x:\t %s, FuncCode %08lx\n",
     nullptr},
    {0x1F, false,
     {"//   col  0:  Token        oCol: 0, cbCol:4, ULONG  \n"},
     "//%4x == 0:%08lx\n",
     "// ENCMap#%x:\t %s\n",
     nullptr},
    {0x20, false,
     {"//   col  0:  HashAlgId    oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:  MajorVersion oCol: 4, cbCol:2, USHORT \n",
      "//   col  2:  MinorVersion oCol: 6, cbCol:2, USHORT \n",
      "//   col  3:  BuildNumber  oCol: 8, cbCol:2, USHORT \n",
      "//   col  4:  RevisionNumber oCol: a, cbCol:2, USHORT \n",
      "//   col  5:  Flags        oCol: c, cbCol:4, ULONG  \n",
      "//   col  6:  PublicKey    oCol:10, cbCol:%d, blob   \n",
      "//   col  7:  Name         oCol:%2x, cbCol:%d, string \n",
      "//   col  8:  Locale       oCol:%2x, cbCol:%d, string \n"},
     "//%4x == 0:%08lx, 1:%04x, 2:%04x, 3:%04x, 4:%04x, 5:%08lx, 6:blob#%lx, 7:string#%lx, 8:string#%lx\n",
     "// Assembly#%x:\t HashAlgId %08lx Version %d.%d Build %04x Rev %04x Flags %08lx, PublicKey blob#%lx,\n//          \"%s\", Local \"%s\", \n",
     nullptr},
    {0x21, false,
     {"//   col  0:  Processor    oCol: 0, cbCol:4, ULONG  \n"},
     "//%4x == 0:%08lx\n",
     "// AssemblyProcessor#%x:\t Processor %lx\n",
     nullptr},
    {0x22, false,
     {"//   col  0:  OSPlatformId oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:  OSMajorVersion oCol: 4, cbCol:4, ULONG  \n",
      "//   col  2:  OSMinorVersion oCol: 8, cbCol:4, ULONG  \n"},
     "//%4x == 0:%08lx, 1:%08lx, 2:%08lx\n",
     "// AssemblyOS#%x:\t OSPlatformId %08lx, Version %ld.%ld\n",
     nullptr},
    {0x23, false,
     {"//   col  0:  MajorVersion oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  MinorVersion oCol: 2, cbCol:2, USHORT \n",
      "//   col  2:  BuildNumber  oCol: 4, cbCol:2, USHORT \n",
      "//   col  3:  RevisionNumber oCol: 6, cbCol:2, USHORT \n",
      "//   col  4:  Flags        oCol: 8, cbCol:4, ULONG  \n",
      "//   col  5:  PublicKey    oCol: c, cbCol:%d, blob   \n",
      "//   col  6:  Name         oCol:%2x, cbCol:%d, string \n",
      "//   col  7:  Locale       oCol:%2x, cbCol:%d, string \n",
      "//   col  8:  HashValue    oCol:%2x, cbCol:%d, blob   \n"},
     "//%4x == 0:%04x, 1:%04x, 2:%04x, 3:%04x, 4:%08lx, 5:blob#%lx, 6:string#%lx, 7:string#%lx, 8:blob#%lx\n",
     "// AssemblyRef#%x:\t Version %d.%d\tBuild %04x Rev %04x, Flags %08lx, PublicKey blob#%lx, \"%s\", Local \"%s\", HashValue %08lx\n",
     nullptr},
    {0x24, false,
     {"//   col  0:  Processor    oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:  AssemblyRef  oCol: 4, cbCol:%d, AssemblyRef\n"},
     "//%4x == 0:%08lx,  1:AssemblyRef[%08lx]\n",
     "// AssemblyRefProcessor#%x:\t  Processor %08lx, %s\n",
     nullptr},
    {0x25, false,
     {"//   col  0:  OSPlatformId oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:  OSMajorVersion oCol: 4, cbCol:4, ULONG  \n",
      "//   col  2:  OSMinorVersion oCol: 8, cbCol:4, ULONG  \n",
      "//   col  3:  AssemblyRef  oCol: c, cbCol:%d, AssemblyRef\n"},
     "//%4x == 0:%08lx, 1:%08lx, 2:%08lx, 3:AssemblyRef[%08lx]\n",
     "// AssemblyRefOS#%x:\t OSPlatformId %08lx, Version %ld.%ld, %s\n",
     nullptr},
    {0x26, false,
     {"//   col  0:  Flags        oCol: 0, cbCol:4, ULONG  \n",
      "//   col  1:  Name         oCol: 4, cbCol:%d, string \n",
      "//   col  2:  HashValue    oCol:%2x, cbCol:%d, blob   \n"},
     "//%4x == 0:%08lx, 1:string#%lx, 2:blob#%lx\n",
     "// File#%x:\t Flags %08lx, \"%s\", HashValue blob#%lx\n",
     nullptr},
    {0x27, false,
     {"//   col  0:  Flags        oCol: 0, cbCol:4, ULONG \n",
      "//   col  1:  TypeDefId    oCol: 4, cbCol:4, ULONG  \n",
      "//   col  2:  TypeName     oCol: 8, cbCol:%d, string \n",
      "//   col  3:  TypeNamespace oCol:%2x, cbCol:%d, string \n",
      "//   col  4:  Implementation oCol:%2x, cbCol:%d, Implementation\n"},
     "//%4x == 0:%08lx, 1:%08lx, 2:string#%lx, 3:string#%lx,  4:Implementation[%08lx]\n",
     "// ExportedType#%x:\t Flags %08lx, TypeDefId %08lx, \"%s.%s\", Implementation %s\n",
     nullptr},
    {0x28, false,
     {"//   col  0:  Offset      oCol: 0, cbCol:4, ULONG \n",
      "//   col  1:  Flags       oCol: 4, cbCol:4, ULONG  \n",
      "//   col  2:  Name        oCol: 8, cbCol:%d, string \n",
      "//   col  3:  Implementation oCol:%2x, cbCol:%d, Implementation\n"},
     "//%4x == 0:%08lx, 1:%08lx, 2:string#%lx, 3:Implementation[%08lx]\n",
     "// ManifestResource#%x:\t Offset %08lx, Flags %08lx, \"%s\", Implementation %s\n",
     nullptr},
    {0x29, false,
     {"//   col  0:* NestedClass  oCol: 0, cbCol:%d, TypeDef\n",
      "//   col  1:  EnclosingClass oCol:%2x, cbCol:%d, TypeDef\n"},
     "//%4x == 0:TypeDef[%08lx], 1:TypeDef[%08lx]\n",
     "// NestedClass#%x:\t %s, EnclosingClass %s\n",
     nullptr},
    {0x2A, false,
     {"//   col  0:  Number       oCol: 0, cbCol:2, USHORT \n",
      "//   col  1:  Flags        oCol: 2, cbCol:2, USHORT \n",
      "//   col  2:* Owner        oCol: 4, cbCol:%d, TypeOrMethodDef\n",
      "//   col  3:  Name         oCol:%2x, cbCol:%d, string \n"},
     "//%4x == 0:%04x, 1:%04x, 2:TypeOrMethodDef[%08lx], 3:string#%lx\n",
     "// GenericParam#%x:\t Number %04x, Flags %04x, Owner %s, \"%s\"\n",
     nullptr},
    {0x2B, false,
     {"//   col  0:  Method        oCol: 0, cbCol:%d, MethodDefOrRef\n",
      "//   col  1:  Instantiation oCol:%2x, cbCol:%d, blob   \n"},
     "//%4x == 0:MethodDefOrRef[%08lx], 1:blob#%lx\n",
     "// MethodSpec#%x:\t Method %s, Instantiation blob#%lx\n",
     nullptr},
    {0x2C, false,
     {"//   col  0:* Owner        oCol: 0, cbCol:%d, GenericParam\n",
      "//   col  1:  Constraint   oCol:%2x, cbCol:%d, TypeDefOrRef\n"},
     "//%4x == 0:GenericParam[%08lx], 1:TypeDefOrRef[%08lx]\n",
     "// GenericParamConstraint#%x:\t  Owner %s, Constraint %s\n",
     nullptr},
    {0x30, false,
     {"//   col  0:  Name          oCol: 0,  cbCol:%d, blob \n",
      "//   col  1:  HashAlgorithm oCol: %d, cbCol:%d, GUID \n",
      "//   col  2:  Hash          oCol: %d, cbCol:%d, blob \n",
      "//   col  3:  Language      oCol: %d, cbCol:%d, GUID \n"},
     "//%4x == 0:blob#%lx, 1:guid#%lx, 2:blob#%lx, 3:guid#%lx\n",
     "// Document#%x:\t\"%s\"\n",
     nullptr},
    {0x31, false,
     {"//   col  0:  Document       oCol: 0,  cbCol:%d, DocTblIdx \n",
      "//   col  1:  SequencePoints oCol: %d, cbCol:%d, blob \n"},
     "//%4x == 0:Document#%lx, 1:blob#%lx\n",
     "// MethodDebugInf#%x:\tDocument#%lx, SequencePoints blob#%lx\n",
     nullptr},
    {0x32, false,
     {"//   col  0: Method       oCol: 0,  cbCol:%d, MethodTblIdx \n",
      "//   col  1: ImportScope  oCol: %d, cbCol:%d, ImportScopeTblIdx \n",
      "//   col  2: VariableList oCol: %d, cbCol:%d, LocalVariableTblIdx \n",
      "//   col  3: ConstantList oCol: %d, cbCol:%d, LocalConstantTblIdx \n",
      "//   col  4: StartOffset  oCol: %d, cbCol:%d, uint32 \n",
      "//   col  5: Length       oCol: %d, cbCol:%d, uint32 \n"},
     "//%4x == 0:%lx, 1:%lx, 2:%lx, 3:%lx, 4:%08lx, 5:%08lx\n",
     "// LocalScope#%x:\tMethod#%lx, ImportScope#%lx, LocalVariable#%lx, LocalConstant#%lx 0x%08lx 0x%08lx\n",
     nullptr},
    {0x33, true,
     {"//   col  0: Attribute      oCol: 0, cbCol:2, uint16 \n",
      "//   col  1: Index          oCol: 2, cbCol:2, uint16 \n",
      "//   col  2: Name           oCol: 4, cbCol:%d, StringIdxSize \n"},
     "//%4x == 0:%04lx, 1:%04lx, 2:string#%lx\n",
     "// LocalVariable#%x:\tAttribute %x, Index %x \"%s\"\n",
     nullptr},
    {0x34, true,
     {"//   col  0: Name      oCol: 0, cbCol:%d, string \n",
      "//   col  1: Signature oCol: %d, cbCol:%d, blob \n"},
     "//%4x == 0:string#%lx,  1:blob#%lx\n",
     "// LocalConstant#%x:\t\"%s\" blob#%lx\n",
     nullptr},
    {0x35, true,
     {"//   col  0: Parent    oCol: 0, cbCol:%d, ImportScopeTblIdx \n",
      "//   col  1: Imports   oCol: %d, cbCol:%d, blob \n"},
     "//%4x == 0:%lx,  1:blob#%lx\n",
     "// ImportScope#%x:\tImportScope#%lx blob#%lx\n",
     nullptr},
    {0x36, false,
     {"//   col  0: MoveNextMethod  oCol: 0,  cbCol:%d, MethodTblIdx \n",
      "//   col  1: KickoffMethod   oCol: %d,  cbCol:%d, MethodTblIdx \n"},
     "//%4x == 0:%lx, 1:%lx\n",
     "// StateMachineMethod#%x:\tMoveNext Method#%lx, Kickoff Method#%lx\n",
     nullptr},
    {0x37, true,
     {"//   col  0: Parent    oCol: 0, cbCol:%d, ImportScopeTblIdx \n",
      "//   col  1: Kind      oCol: %d, cbCol:%d, GUID \n",
      "//   col  2: Value     oCol: %d, cbCol:%d, blob \n"},
     "//%4x == 0:%lx,  1:guid#%lx, 2:blob#%lx\n",
     "// CustomDebugInf#%x:\t Parent %lx, Kind guid#%lx,  Value blob#%lx \n",
     nullptr},
};

const TableTexts* TextsOf(uint32_t table) {
    for (const TableTexts& t : kTexts)
        if (t.table == table) return &t;
    return nullptr;
}

struct Arg {
    Arg(uint64_t v) : n(v) {}
    Arg(std::string v) : s(std::move(v)), text(true) {}
    uint64_t n = 0;
    std::string s;
    bool text = false;
};

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    std::vsnprintf(out.data(), out.size(), format, ap);
    va_end(ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

// printf over a list of values: each conversion takes the next one. Values
// are 32-bit unless the conversion says "ll"; "%s" takes a text.
std::string FormatArgs(const char* fmt, const std::vector<Arg>& args) {
    std::string out;
    size_t next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string conversion = "%";
        ++p;
        while (*p && std::strchr("-+ #0", *p)) conversion += *p++;
        while (*p >= '0' && *p <= '9') conversion += *p++;
        if (*p == '.') {
            conversion += *p++;
            while (*p >= '0' && *p <= '9') conversion += *p++;
        }
        int longs = 0;
        while (*p && std::strchr("hlLqjzt", *p)) longs += *p++ == 'l' ? 1 : 0;
        const char conv = *p;
        if (!conv) break;
        const Arg empty(uint64_t{0});
        const Arg& a = next < args.size() ? args[next] : empty;
        ++next;
        if (conv == 's') {
            out += Printf((conversion + "s").c_str(), a.s.c_str());
        } else if (conv == 'd' || conv == 'i') {
            const long long v = longs >= 2 ? static_cast<long long>(a.n) : static_cast<int32_t>(a.n);
            out += Printf((conversion + "lld").c_str(), v);
        } else {
            const unsigned long long v = longs >= 2 ? a.n : static_cast<uint32_t>(a.n);
            out += Printf((conversion + "ll" + conv).c_str(), v);
        }
    }
    return out;
}

int Conversions(const char* fmt) {
    int n = 0;
    for (const char* p = fmt; *p; ++p)
        if (*p == '%') {
            if (p[1] == '%') ++p;
            else ++n;
        }
    return n;
}

// A string-heap text as the listing shows it: "(null)" without a heap or
// past its end.
std::string HeapText(const MetaHeap* heap, uint32_t offset) {
    if (!heap || !heap->data || offset >= heap->size) return "(null)";
    const char* p = reinterpret_cast<const char*>(heap->data) + offset;
    const size_t room = heap->size - offset;
    const void* nul = std::memchr(p, 0, room);
    return std::string(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : room);
}

// A local-variable signature: the blob is inside the heap, not empty, and
// its first byte is 0x07.
bool IsLocalSignature(const MetaHeap* heap, uint32_t offset) {
    if (!heap || !heap->data || offset >= heap->size) return false;
    const uint8_t* end = heap->data + heap->size;
    uint32_t length = 0, used = 0;
    if (!DecodeCompressed(heap->data + offset, end, length, used) || length == 0) return false;
    return offset + used < heap->size && heap->data[offset + used] == 0x07;
}

}  // namespace

void MTDTableRecBase::DumpTableHeader(uint64_t offset, uint32_t rows) {
    const TableTexts* texts = TextsOf(m_Table);
    if (!texts) return;
    const uint32_t size = RowSize();
    std::string out = Printf(texts->twoBlanks ? "//%08llx:  " : "//%08llx: ", static_cast<unsigned long long>(offset));
    out += Printf("%s %u(0x%x)", TokenTableName(m_Table << 24), m_Table, m_Table);
    out += Printf("   cRecs: %u(0x%x), cbRec %u(0x%x), cbTable %u(0x%x)\n", rows, rows, size, size, rows * size,
                  rows * size);
    std::vector<DumpCell> cells;
    Cells(cells);
    uint32_t at = 0;
    size_t column = 0;
    for (const DumpCell& c : cells) {
        if (c.kind != DumpCell::Pad && column < 10 && texts->columns[column]) {
            const char* line = texts->columns[column++];
            const int n = Conversions(line);
            out += n == 2 ? FormatArgs(line, {at, c.width}) : n == 1 ? FormatArgs(line, {c.width}) : std::string(line);
        }
        at += c.width;
    }
    out += "// -------------------------------------------------\n";
    std::fputs(out.c_str(), stdout);
}

namespace {

// The texts of a record's table and its current row's columns (the filler
// byte left out); false for a table without texts.
bool CurrentRow(MTDTableRecBase& rec, const TableTexts*& texts, std::vector<DumpCell>& cells) {
    texts = TextsOf(rec.m_Table);
    if (!texts) return false;
    rec.Cells(cells);
    std::erase_if(cells, [](const DumpCell& c) { return c.kind == DumpCell::Pad; });
    return true;
}

}  // namespace

void MTDTableRecBase::DumpRawRow(uint32_t row) {
    const TableTexts* texts;
    std::vector<DumpCell> cells;
    if (!CurrentRow(*this, texts, cells)) return;
    // The portable-PDB tables print their indexes as bare row numbers.
    const bool bare = m_Table >= kDocument;
    std::vector<Arg> args{row};
    for (const DumpCell& c : cells) args.emplace_back(uint64_t{c.kind == DumpCell::Index && !bare ? c.token : c.value});
    std::fputs(FormatArgs(texts->raw, args).c_str(), stdout);
}

void MTDTableRecBase::DumpRow(uint32_t row) {
    const TableTexts* texts;
    std::vector<DumpCell> cells;
    if (!CurrentRow(*this, texts, cells)) return;
    const bool bare = m_Table >= kDocument;
    auto text = [&](size_t i) { return HeapText(m_pStrings, cells[i].value); };
    auto token = [&](size_t i) { return TokenText(cells[i].token); };
    std::vector<Arg> args{row};
    for (size_t i = 0; i < cells.size(); ++i) {
        const DumpCell& c = cells[i];
        if (c.kind == DumpCell::Str) args.emplace_back(text(i));
        else if (c.kind == DumpCell::Index && !bare) args.emplace_back(token(i));
        else args.emplace_back(uint64_t{c.value});
    }
    const char* fmt = texts->row;
    switch (m_Table) {
    case kModule:
        args = {row, text(1)};
        break;
    case kTypeRef:  // ResolutionScope, TypeName, TypeNamespace
        if (cells[2].value) args = {row, token(0), text(2), text(1)};
        else args = {row, token(0), text(1)}, fmt = texts->row2;
        break;
    case kTypeDef:  // Flags, TypeName, TypeNamespace, Extends, FieldList, MethodList
        if (cells[2].value) args = {row, cells[0].value, text(2), text(1), token(3), token(4), token(5)};
        else args = {row, cells[0].value, text(1), token(3), token(4), token(5)}, fmt = texts->row2;
        break;
    case kStandAloneSig:
        if (!IsLocalSignature(m_pBlob, cells[0].value)) fmt = texts->row2;
        break;
    case kTypeSpec: {
        std::string sig;
        if (m_pCli) m_pCli->GetTypeSpecDumpText(cells[0].value, sig);
        args = {row, cells[0].value, sig};
        break;
    }
    case kENCLog:
    case kENCMap:
        args[1] = Arg(TokenText(cells[0].value));
        break;
    case kExportedType:  // Flags, TypeDefId, TypeName, TypeNamespace, Implementation
        args = {row, cells[0].value, cells[1].value, text(3), text(2), token(4)};
        break;
    case kDocument: {
        std::string name;
        char separator = 0;
        // An undecodable name prints no line; the numbering shows the gap.
        if (!m_pPdb || !m_pPdb->DecodeDocumentName(cells[0].value, name, separator)) return;
        args = {row, name};
        break;
    }
    default:
        break;
    }
    std::fputs(FormatArgs(fmt, args).c_str(), stdout);
    if (m_Table == kMethodDebugInf && m_pPdb) m_pPdb->DumpSequencePoints(cells[0].value, cells[1].value);
}

void MTDTableRecBase::DumpTable(const MetaTableInfo& info, const uint8_t* streamStart) {
    if (!TraceOn(0x2000 | 0x4000)) return;
    if (TraceOn(0x2000)) DumpTableHeader(static_cast<uint64_t>(info.rows - streamStart), info.nRows);
    const uint8_t* p = info.rows;
    for (uint32_t r = 1; r <= info.nRows; ++r) {
        p = ReadRow(p);
        if (TraceOn(0x4000 | 0x10000)) DumpRow(r);
        else DumpRawRow(r);
    }
}

}  // namespace CSharp
