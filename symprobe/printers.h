// Symprobe's result printers: nodes, line tables, ranges, disassembly, call
// records and class relations in fixed text lines.
#pragma once

#include <cstdint>
#include <vector>

#include "probe_program.h"

// The short kind name, or null for a kind of 86 or more.
const char* ProbeKindName(unsigned kind);
// The relation word of a call record's kind; "Unknown" for any other value.
const char* CallKindWord(uint32_t kind);

void PrintNodeLine(const ZpSymNode& node, ProbeProgram* program, const char* label, bool kindByQuery);
void PrintNodeArray(const ZpNodeList* nodes, ProbeProgram* program);
void PrintNodeDecl(const ZpSymNode& node, ProbeProgram* program);
void PrintNodeSrcId(const ZpSymNode& node, ProbeProgram* program);
void PrintLineTable(const ZpArray<ZpLineInf>* lines, ProbeProgram* program);
void PrintLinesTagged(const ZpArray<ZpLineInf>* lines, const ZpSymNode& source, ProbeProgram* program);
void PrintAddressRanges(const ZpArray<ZpRangeInf>* ranges, ProbeProgram* program);
void PrintAddressList(const std::vector<uint64_t>& addresses);
void PrintTypeIdList(const std::vector<uint64_t>& types, ProbeProgram* program);
void PrintDisasmLines(const ZpArray<Zp_Dasm>* lines, ProbeProgram* program, const Zp_Addr* next);
void PrintCallInfoTable(const ZpArray<Zp_CallInf>* calls, ProbeProgram* program);
void PrintRelatedNodes(const ZpArray<Zp_ClassRelation>* relations, ProbeProgram* program);
