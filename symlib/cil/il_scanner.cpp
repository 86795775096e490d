#include "cil/il_scanner.h"

#include "logging/log.h"
#include "cil/cli_dump.h"
#include "cil/cli_texts.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

// The library's trace word, for builds of the reader without the analysers.
__attribute__((weak)) uint32_t G_trace = 0;

namespace CSharp {

const IlOpcode kIlOneByte[256] = {
    {"nop", InlineNone, 0, 1, 0xFF, 0x00, kFlowNext},
    {"break", InlineNone, 0, 1, 0xFF, 0x01, kFlowBranch},
    {"ldarg.0", InlineNone, 0, 1, 0xFF, 0x02, kFlowNext},
    {"ldarg.1", InlineNone, 1, 1, 0xFF, 0x03, kFlowNext},
    {"ldarg.2", InlineNone, 2, 1, 0xFF, 0x04, kFlowNext},
    {"ldarg.3", InlineNone, 3, 1, 0xFF, 0x05, kFlowNext},
    {"ldloc.0", InlineNone, 0, 1, 0xFF, 0x06, kFlowNext},
    {"ldloc.1", InlineNone, 1, 1, 0xFF, 0x07, kFlowNext},
    {"ldloc.2", InlineNone, 2, 1, 0xFF, 0x08, kFlowNext},
    {"ldloc.3", InlineNone, 3, 1, 0xFF, 0x09, kFlowNext},
    {"stloc.0", InlineNone, 0, 1, 0xFF, 0x0A, kFlowNext},
    {"stloc.1", InlineNone, 1, 1, 0xFF, 0x0B, kFlowNext},
    {"stloc.2", InlineNone, 2, 1, 0xFF, 0x0C, kFlowNext},
    {"stloc.3", InlineNone, 3, 1, 0xFF, 0x0D, kFlowNext},
    {"ldarg.s", ShortInlineVar, 0, 1, 0xFF, 0x0E, kFlowNext},
    {"ldarga.s", ShortInlineVar, 0, 1, 0xFF, 0x0F, kFlowNext},
    {"starg.s", ShortInlineVar, 0, 1, 0xFF, 0x10, kFlowNext},
    {"ldloc.s", ShortInlineVar, 0, 1, 0xFF, 0x11, kFlowNext},
    {"ldloca.s", ShortInlineVar, 0, 1, 0xFF, 0x12, kFlowNext},
    {"stloc.s", ShortInlineVar, 0, 1, 0xFF, 0x13, kFlowNext},
    {"ldnull", InlineNone, 0, 1, 0xFF, 0x14, kFlowNext},
    {"ldc.i4.m1", InlineNone, -1, 1, 0xFF, 0x15, kFlowNext},
    {"ldc.i4.0", InlineNone, 0, 1, 0xFF, 0x16, kFlowNext},
    {"ldc.i4.1", InlineNone, 1, 1, 0xFF, 0x17, kFlowNext},
    {"ldc.i4.2", InlineNone, 2, 1, 0xFF, 0x18, kFlowNext},
    {"ldc.i4.3", InlineNone, 3, 1, 0xFF, 0x19, kFlowNext},
    {"ldc.i4.4", InlineNone, 4, 1, 0xFF, 0x1A, kFlowNext},
    {"ldc.i4.5", InlineNone, 5, 1, 0xFF, 0x1B, kFlowNext},
    {"ldc.i4.6", InlineNone, 6, 1, 0xFF, 0x1C, kFlowNext},
    {"ldc.i4.7", InlineNone, 7, 1, 0xFF, 0x1D, kFlowNext},
    {"ldc.i4.8", InlineNone, 8, 1, 0xFF, 0x1E, kFlowNext},
    {"ldc.i4.s", ShortInlineI, 0, 1, 0xFF, 0x1F, kFlowNext},
    {"ldc.i4", InlineI, 0, 1, 0xFF, 0x20, kFlowNext},
    {"ldc.i8", InlineI8, 0, 1, 0xFF, 0x21, kFlowNext},
    {"ldc.r4", ShortInlineR, 0, 1, 0xFF, 0x22, kFlowNext},
    {"ldc.r8", InlineR, 0, 1, 0xFF, 0x23, kFlowNext},
    {"unused99", InlineNone, 0, 1, 0xFF, 0x24, kFlowNext},
    {"dup", InlineNone, 0, 1, 0xFF, 0x25, kFlowNext},
    {"pop", InlineNone, 0, 1, 0xFF, 0x26, kFlowNext},
    {"jmp", InlineMethod, 0, 1, 0xFF, 0x27, kFlowCall},
    {"call", InlineMethod, 0, 1, 0xFF, 0x28, kFlowCall},
    {"calli", InlineSig, 0, 1, 0xFF, 0x29, kFlowCall},
    {"ret", InlineNone, 0, 1, 0xFF, 0x2A, kFlowReturn},
    {"br.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x2B, kFlowBranch},
    {"brfalse.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x2C, kFlowCondBranch},
    {"brtrue.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x2D, kFlowCondBranch},
    {"beq.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x2E, kFlowCondBranch},
    {"bge.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x2F, kFlowCondBranch},
    {"bgt.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x30, kFlowCondBranch},
    {"ble.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x31, kFlowCondBranch},
    {"blt.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x32, kFlowCondBranch},
    {"bne.un.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x33, kFlowCondBranch},
    {"bge.un.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x34, kFlowCondBranch},
    {"bgt.un.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x35, kFlowCondBranch},
    {"ble.un.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x36, kFlowCondBranch},
    {"blt.un.s", ShortInlineBrTarget, 0, 1, 0xFF, 0x37, kFlowCondBranch},
    {"br", InlineBrTarget, 0, 1, 0xFF, 0x38, kFlowBranch},
    {"brfalse", InlineBrTarget, 0, 1, 0xFF, 0x39, kFlowCondBranch},
    {"brtrue", InlineBrTarget, 0, 1, 0xFF, 0x3A, kFlowCondBranch},
    {"beq", InlineBrTarget, 0, 1, 0xFF, 0x3B, kFlowCondBranch},
    {"bge", InlineBrTarget, 0, 1, 0xFF, 0x3C, kFlowCondBranch},
    {"bgt", InlineBrTarget, 0, 1, 0xFF, 0x3D, kFlowCondBranch},
    {"ble", InlineBrTarget, 0, 1, 0xFF, 0x3E, kFlowCondBranch},
    {"blt", InlineBrTarget, 0, 1, 0xFF, 0x3F, kFlowCondBranch},
    {"bne.un", InlineBrTarget, 0, 1, 0xFF, 0x40, kFlowCondBranch},
    {"bge.un", InlineBrTarget, 0, 1, 0xFF, 0x41, kFlowCondBranch},
    {"bgt.un", InlineBrTarget, 0, 1, 0xFF, 0x42, kFlowCondBranch},
    {"ble.un", InlineBrTarget, 0, 1, 0xFF, 0x43, kFlowCondBranch},
    {"blt.un", InlineBrTarget, 0, 1, 0xFF, 0x44, kFlowCondBranch},
    {"switch", InlineSwitch, 0, 1, 0xFF, 0x45, kFlowCondBranch},
    {"ldind.i1", InlineNone, 0, 1, 0xFF, 0x46, kFlowNext},
    {"ldind.u1", InlineNone, 0, 1, 0xFF, 0x47, kFlowNext},
    {"ldind.i2", InlineNone, 0, 1, 0xFF, 0x48, kFlowNext},
    {"ldind.u2", InlineNone, 0, 1, 0xFF, 0x49, kFlowNext},
    {"ldind.i4", InlineNone, 0, 1, 0xFF, 0x4A, kFlowNext},
    {"ldind.u4", InlineNone, 0, 1, 0xFF, 0x4B, kFlowNext},
    {"ldind.i8", InlineNone, 0, 1, 0xFF, 0x4C, kFlowNext},
    {"ldind.i", InlineNone, 0, 1, 0xFF, 0x4D, kFlowNext},
    {"ldind.r4", InlineNone, 0, 1, 0xFF, 0x4E, kFlowNext},
    {"ldind.r8", InlineNone, 0, 1, 0xFF, 0x4F, kFlowNext},
    {"ldind.ref", InlineNone, 0, 1, 0xFF, 0x50, kFlowNext},
    {"stind.ref", InlineNone, 0, 1, 0xFF, 0x51, kFlowNext},
    {"stind.i1", InlineNone, 0, 1, 0xFF, 0x52, kFlowNext},
    {"stind.i2", InlineNone, 0, 1, 0xFF, 0x53, kFlowNext},
    {"stind.i4", InlineNone, 0, 1, 0xFF, 0x54, kFlowNext},
    {"stind.i8", InlineNone, 0, 1, 0xFF, 0x55, kFlowNext},
    {"stind.r4", InlineNone, 0, 1, 0xFF, 0x56, kFlowNext},
    {"stind.r8", InlineNone, 0, 1, 0xFF, 0x57, kFlowNext},
    {"add", InlineNone, 0, 1, 0xFF, 0x58, kFlowNext},
    {"sub", InlineNone, 0, 1, 0xFF, 0x59, kFlowNext},
    {"mul", InlineNone, 0, 1, 0xFF, 0x5A, kFlowNext},
    {"div", InlineNone, 0, 1, 0xFF, 0x5B, kFlowNext},
    {"div.un", InlineNone, 0, 1, 0xFF, 0x5C, kFlowNext},
    {"rem", InlineNone, 0, 1, 0xFF, 0x5D, kFlowNext},
    {"rem.un", InlineNone, 0, 1, 0xFF, 0x5E, kFlowNext},
    {"and", InlineNone, 0, 1, 0xFF, 0x5F, kFlowNext},
    {"or", InlineNone, 0, 1, 0xFF, 0x60, kFlowNext},
    {"xor", InlineNone, 0, 1, 0xFF, 0x61, kFlowNext},
    {"shl", InlineNone, 0, 1, 0xFF, 0x62, kFlowNext},
    {"shr", InlineNone, 0, 1, 0xFF, 0x63, kFlowNext},
    {"shr.un", InlineNone, 0, 1, 0xFF, 0x64, kFlowNext},
    {"neg", InlineNone, 0, 1, 0xFF, 0x65, kFlowNext},
    {"not", InlineNone, 0, 1, 0xFF, 0x66, kFlowNext},
    {"conv.i1", InlineNone, 0, 1, 0xFF, 0x67, kFlowNext},
    {"conv.i2", InlineNone, 0, 1, 0xFF, 0x68, kFlowNext},
    {"conv.i4", InlineNone, 0, 1, 0xFF, 0x69, kFlowNext},
    {"conv.i8", InlineNone, 0, 1, 0xFF, 0x6A, kFlowNext},
    {"conv.r4", InlineNone, 0, 1, 0xFF, 0x6B, kFlowNext},
    {"conv.r8", InlineNone, 0, 1, 0xFF, 0x6C, kFlowNext},
    {"conv.u4", InlineNone, 0, 1, 0xFF, 0x6D, kFlowNext},
    {"conv.u8", InlineNone, 0, 1, 0xFF, 0x6E, kFlowNext},
    {"callvirt", InlineMethod, 0, 1, 0xFF, 0x6F, kFlowCall},
    {"cpobj", InlineType, 0, 1, 0xFF, 0x70, kFlowNext},
    {"ldobj", InlineType, 0, 1, 0xFF, 0x71, kFlowNext},
    {"ldstr", InlineString, 0, 1, 0xFF, 0x72, kFlowNext},
    {"newobj", InlineMethod, 0, 1, 0xFF, 0x73, kFlowCall},
    {"castclass", InlineType, 0, 1, 0xFF, 0x74, kFlowNext},
    {"isinst", InlineType, 0, 1, 0xFF, 0x75, kFlowNext},
    {"conv.r.un", InlineNone, 0, 1, 0xFF, 0x76, kFlowNext},
    {"unused58", InlineNone, 0, 1, 0xFF, 0x77, kFlowNext},
    {"unused1", InlineNone, 0, 1, 0xFF, 0x78, kFlowNext},
    {"unbox", InlineType, 0, 1, 0xFF, 0x79, kFlowNext},
    {"throw", InlineNone, 0, 1, 0xFF, 0x7A, kFlowReturn},
    {"ldfld", InlineField, 0, 1, 0xFF, 0x7B, kFlowNext},
    {"ldflda", InlineField, 0, 1, 0xFF, 0x7C, kFlowNext},
    {"stfld", InlineField, 0, 1, 0xFF, 0x7D, kFlowNext},
    {"ldsfld", InlineField, 0, 1, 0xFF, 0x7E, kFlowNext},
    {"ldsflda", InlineField, 0, 1, 0xFF, 0x7F, kFlowNext},
    {"stsfld", InlineField, 0, 1, 0xFF, 0x80, kFlowNext},
    {"stobj", InlineType, 0, 1, 0xFF, 0x81, kFlowNext},
    {"conv.ovf.i1.un", InlineNone, 0, 1, 0xFF, 0x82, kFlowNext},
    {"conv.ovf.i2.un", InlineNone, 0, 1, 0xFF, 0x83, kFlowNext},
    {"conv.ovf.i4.un", InlineNone, 0, 1, 0xFF, 0x84, kFlowNext},
    {"conv.ovf.i8.un", InlineNone, 0, 1, 0xFF, 0x85, kFlowNext},
    {"conv.ovf.u1.un", InlineNone, 0, 1, 0xFF, 0x86, kFlowNext},
    {"conv.ovf.u2.un", InlineNone, 0, 1, 0xFF, 0x87, kFlowNext},
    {"conv.ovf.u4.un", InlineNone, 0, 1, 0xFF, 0x88, kFlowNext},
    {"conv.ovf.u8.un", InlineNone, 0, 1, 0xFF, 0x89, kFlowNext},
    {"conv.ovf.i.un", InlineNone, 0, 1, 0xFF, 0x8A, kFlowNext},
    {"conv.ovf.u.un", InlineNone, 0, 1, 0xFF, 0x8B, kFlowNext},
    {"box", InlineType, 0, 1, 0xFF, 0x8C, kFlowNext},
    {"newarr", InlineType, 0, 1, 0xFF, 0x8D, kFlowNext},
    {"ldlen", InlineNone, 0, 1, 0xFF, 0x8E, kFlowNext},
    {"ldelema", InlineType, 0, 1, 0xFF, 0x8F, kFlowNext},
    {"ldelem.i1", InlineNone, 0, 1, 0xFF, 0x90, kFlowNext},
    {"ldelem.u1", InlineNone, 0, 1, 0xFF, 0x91, kFlowNext},
    {"ldelem.i2", InlineNone, 0, 1, 0xFF, 0x92, kFlowNext},
    {"ldelem.u2", InlineNone, 0, 1, 0xFF, 0x93, kFlowNext},
    {"ldelem.i4", InlineNone, 0, 1, 0xFF, 0x94, kFlowNext},
    {"ldelem.u4", InlineNone, 0, 1, 0xFF, 0x95, kFlowNext},
    {"ldelem.i8", InlineNone, 0, 1, 0xFF, 0x96, kFlowNext},
    {"ldelem.i", InlineNone, 0, 1, 0xFF, 0x97, kFlowNext},
    {"ldelem.r4", InlineNone, 0, 1, 0xFF, 0x98, kFlowNext},
    {"ldelem.r8", InlineNone, 0, 1, 0xFF, 0x99, kFlowNext},
    {"ldelem.ref", InlineNone, 0, 1, 0xFF, 0x9A, kFlowNext},
    {"stelem.i", InlineNone, 0, 1, 0xFF, 0x9B, kFlowNext},
    {"stelem.i1", InlineNone, 0, 1, 0xFF, 0x9C, kFlowNext},
    {"stelem.i2", InlineNone, 0, 1, 0xFF, 0x9D, kFlowNext},
    {"stelem.i4", InlineNone, 0, 1, 0xFF, 0x9E, kFlowNext},
    {"stelem.i8", InlineNone, 0, 1, 0xFF, 0x9F, kFlowNext},
    {"stelem.r4", InlineNone, 0, 1, 0xFF, 0xA0, kFlowNext},
    {"stelem.r8", InlineNone, 0, 1, 0xFF, 0xA1, kFlowNext},
    {"stelem.ref", InlineNone, 0, 1, 0xFF, 0xA2, kFlowNext},
    {"ldelem", InlineType, 0, 1, 0xFF, 0xA3, kFlowNext},
    {"stelem", InlineType, 0, 1, 0xFF, 0xA4, kFlowNext},
    {"unbox.any", InlineType, 0, 1, 0xFF, 0xA5, kFlowNext},
    {"unused5", InlineNone, 0, 1, 0xFF, 0xA6, kFlowNext},
    {"unused6", InlineNone, 0, 1, 0xFF, 0xA7, kFlowNext},
    {"unused7", InlineNone, 0, 1, 0xFF, 0xA8, kFlowNext},
    {"unused8", InlineNone, 0, 1, 0xFF, 0xA9, kFlowNext},
    {"unused9", InlineNone, 0, 1, 0xFF, 0xAA, kFlowNext},
    {"unused10", InlineNone, 0, 1, 0xFF, 0xAB, kFlowNext},
    {"unused11", InlineNone, 0, 1, 0xFF, 0xAC, kFlowNext},
    {"unused12", InlineNone, 0, 1, 0xFF, 0xAD, kFlowNext},
    {"unused13", InlineNone, 0, 1, 0xFF, 0xAE, kFlowNext},
    {"unused14", InlineNone, 0, 1, 0xFF, 0xAF, kFlowNext},
    {"unused15", InlineNone, 0, 1, 0xFF, 0xB0, kFlowNext},
    {"unused16", InlineNone, 0, 1, 0xFF, 0xB1, kFlowNext},
    {"unused17", InlineNone, 0, 1, 0xFF, 0xB2, kFlowNext},
    {"conv.ovf.i1", InlineNone, 0, 1, 0xFF, 0xB3, kFlowNext},
    {"conv.ovf.u1", InlineNone, 0, 1, 0xFF, 0xB4, kFlowNext},
    {"conv.ovf.i2", InlineNone, 0, 1, 0xFF, 0xB5, kFlowNext},
    {"conv.ovf.u2", InlineNone, 0, 1, 0xFF, 0xB6, kFlowNext},
    {"conv.ovf.i4", InlineNone, 0, 1, 0xFF, 0xB7, kFlowNext},
    {"conv.ovf.u4", InlineNone, 0, 1, 0xFF, 0xB8, kFlowNext},
    {"conv.ovf.i8", InlineNone, 0, 1, 0xFF, 0xB9, kFlowNext},
    {"conv.ovf.u8", InlineNone, 0, 1, 0xFF, 0xBA, kFlowNext},
    {"unused50", InlineNone, 0, 1, 0xFF, 0xBB, kFlowNext},
    {"unused18", InlineNone, 0, 1, 0xFF, 0xBC, kFlowNext},
    {"unused19", InlineNone, 0, 1, 0xFF, 0xBD, kFlowNext},
    {"unused20", InlineNone, 0, 1, 0xFF, 0xBE, kFlowNext},
    {"unused21", InlineNone, 0, 1, 0xFF, 0xBF, kFlowNext},
    {"unused22", InlineNone, 0, 1, 0xFF, 0xC0, kFlowNext},
    {"unused23", InlineNone, 0, 1, 0xFF, 0xC1, kFlowNext},
    {"refanyval", InlineType, 0, 1, 0xFF, 0xC2, kFlowNext},
    {"ckfinite", InlineNone, 0, 1, 0xFF, 0xC3, kFlowNext},
    {"unused24", InlineNone, 0, 1, 0xFF, 0xC4, kFlowNext},
    {"unused25", InlineNone, 0, 1, 0xFF, 0xC5, kFlowNext},
    {"mkrefany", InlineType, 0, 1, 0xFF, 0xC6, kFlowNext},
    {"unused59", InlineNone, 0, 1, 0xFF, 0xC7, kFlowNext},
    {"unused60", InlineNone, 0, 1, 0xFF, 0xC8, kFlowNext},
    {"unused61", InlineNone, 0, 1, 0xFF, 0xC9, kFlowNext},
    {"unused62", InlineNone, 0, 1, 0xFF, 0xCA, kFlowNext},
    {"unused63", InlineNone, 0, 1, 0xFF, 0xCB, kFlowNext},
    {"unused64", InlineNone, 0, 1, 0xFF, 0xCC, kFlowNext},
    {"unused65", InlineNone, 0, 1, 0xFF, 0xCD, kFlowNext},
    {"unused66", InlineNone, 0, 1, 0xFF, 0xCE, kFlowNext},
    {"unused67", InlineNone, 0, 1, 0xFF, 0xCF, kFlowNext},
    {"ldtoken", InlineTok, 0, 1, 0xFF, 0xD0, kFlowNext},
    {"conv.u2", InlineNone, 0, 1, 0xFF, 0xD1, kFlowNext},
    {"conv.u1", InlineNone, 0, 1, 0xFF, 0xD2, kFlowNext},
    {"conv.i", InlineNone, 0, 1, 0xFF, 0xD3, kFlowNext},
    {"conv.ovf.i", InlineNone, 0, 1, 0xFF, 0xD4, kFlowNext},
    {"conv.ovf.u", InlineNone, 0, 1, 0xFF, 0xD5, kFlowNext},
    {"add.ovf", InlineNone, 0, 1, 0xFF, 0xD6, kFlowNext},
    {"add.ovf.un", InlineNone, 0, 1, 0xFF, 0xD7, kFlowNext},
    {"mul.ovf", InlineNone, 0, 1, 0xFF, 0xD8, kFlowNext},
    {"mul.ovf.un", InlineNone, 0, 1, 0xFF, 0xD9, kFlowNext},
    {"sub.ovf", InlineNone, 0, 1, 0xFF, 0xDA, kFlowNext},
    {"sub.ovf.un", InlineNone, 0, 1, 0xFF, 0xDB, kFlowNext},
    {"endfinally", InlineNone, 0, 1, 0xFF, 0xDC, kFlowReturn},
    {"leave", InlineBrTarget, 0, 1, 0xFF, 0xDD, kFlowBranch},
    {"leave.s", ShortInlineBrTarget, 0, 1, 0xFF, 0xDE, kFlowBranch},
    {"stind.i", InlineNone, 0, 1, 0xFF, 0xDF, kFlowNext},
    {"conv.u", InlineNone, 0, 1, 0xFF, 0xE0, kFlowNext},
    {"unused26", InlineNone, 0, 1, 0xFF, 0xE1, kFlowNext},
    {"unused27", InlineNone, 0, 1, 0xFF, 0xE2, kFlowNext},
    {"unused28", InlineNone, 0, 1, 0xFF, 0xE3, kFlowNext},
    {"unused29", InlineNone, 0, 1, 0xFF, 0xE4, kFlowNext},
    {"unused30", InlineNone, 0, 1, 0xFF, 0xE5, kFlowNext},
    {"unused31", InlineNone, 0, 1, 0xFF, 0xE6, kFlowNext},
    {"unused32", InlineNone, 0, 1, 0xFF, 0xE7, kFlowNext},
    {"unused33", InlineNone, 0, 1, 0xFF, 0xE8, kFlowNext},
    {"unused34", InlineNone, 0, 1, 0xFF, 0xE9, kFlowNext},
    {"unused35", InlineNone, 0, 1, 0xFF, 0xEA, kFlowNext},
    {"unused36", InlineNone, 0, 1, 0xFF, 0xEB, kFlowNext},
    {"unused37", InlineNone, 0, 1, 0xFF, 0xEC, kFlowNext},
    {"unused38", InlineNone, 0, 1, 0xFF, 0xED, kFlowNext},
    {"unused39", InlineNone, 0, 1, 0xFF, 0xEE, kFlowNext},
    {"unused40", InlineNone, 0, 1, 0xFF, 0xEF, kFlowNext},
    {"unused41", InlineNone, 0, 1, 0xFF, 0xF0, kFlowNext},
    {"unused42", InlineNone, 0, 1, 0xFF, 0xF1, kFlowNext},
    {"unused43", InlineNone, 0, 1, 0xFF, 0xF2, kFlowNext},
    {"unused44", InlineNone, 0, 1, 0xFF, 0xF3, kFlowNext},
    {"unused45", InlineNone, 0, 1, 0xFF, 0xF4, kFlowNext},
    {"unused46", InlineNone, 0, 1, 0xFF, 0xF5, kFlowNext},
    {"unused47", InlineNone, 0, 1, 0xFF, 0xF6, kFlowNext},
    {"unused48", InlineNone, 0, 1, 0xFF, 0xF7, kFlowNext},
    {"prefix7", InlineNone, 0, 1, 0xFF, 0xF8, kFlowPrefix},
    {"prefix6", InlineNone, 0, 1, 0xFF, 0xF9, kFlowPrefix},
    {"prefix5", InlineNone, 0, 1, 0xFF, 0xFA, kFlowPrefix},
    {"prefix4", InlineNone, 0, 1, 0xFF, 0xFB, kFlowPrefix},
    {"prefix3", InlineNone, 0, 1, 0xFF, 0xFC, kFlowPrefix},
    {"prefix2", InlineNone, 0, 1, 0xFF, 0xFD, kFlowPrefix},
    {"prefix1", InlineNone, 0, 1, 0xFF, 0xFE, kFlowPrefix},
    {"prefixref", InlineNone, 0, 1, 0xFF, 0xFF, kFlowPrefix},
};

const IlOpcode kIlTwoByte[37] = {
    {"arglist", InlineNone, 0, 2, 0xFE, 0x00, kFlowNext},
    {"ceq", InlineNone, 0, 2, 0xFE, 0x01, kFlowNext},
    {"cgt", InlineNone, 0, 2, 0xFE, 0x02, kFlowNext},
    {"cgt.un", InlineNone, 0, 2, 0xFE, 0x03, kFlowNext},
    {"clt", InlineNone, 0, 2, 0xFE, 0x04, kFlowNext},
    {"clt.un", InlineNone, 0, 2, 0xFE, 0x05, kFlowNext},
    {"ldftn", InlineMethod, 0, 2, 0xFE, 0x06, kFlowNext},
    {"ldvirtftn", InlineMethod, 0, 2, 0xFE, 0x07, kFlowNext},
    {"unused56", InlineNone, 0, 2, 0xFE, 0x08, kFlowNext},
    {"ldarg", InlineVar, 0, 2, 0xFE, 0x09, kFlowNext},
    {"ldarga", InlineVar, 0, 2, 0xFE, 0x0A, kFlowNext},
    {"starg", InlineVar, 0, 2, 0xFE, 0x0B, kFlowNext},
    {"ldloc", InlineVar, 0, 2, 0xFE, 0x0C, kFlowNext},
    {"ldloca", InlineVar, 0, 2, 0xFE, 0x0D, kFlowNext},
    {"stloc", InlineVar, 0, 2, 0xFE, 0x0E, kFlowNext},
    {"localloc", InlineNone, 0, 2, 0xFE, 0x0F, kFlowNext},
    {"unused57", InlineNone, 0, 2, 0xFE, 0x10, kFlowNext},
    {"endfilter", InlineNone, 0, 2, 0xFE, 0x11, kFlowReturn},
    {"unaligned.", ShortInlineI, 0, 2, 0xFE, 0x12, kFlowPrefix},
    {"volatile.", InlineNone, 0, 2, 0xFE, 0x13, kFlowPrefix},
    {"tail.", InlineNone, 0, 2, 0xFE, 0x14, kFlowPrefix},
    {"initobj", InlineType, 0, 2, 0xFE, 0x15, kFlowNext},
    {"constrained.", InlineType, 0, 2, 0xFE, 0x16, kFlowPrefix},
    {"cpblk", InlineNone, 0, 2, 0xFE, 0x17, kFlowNext},
    {"initblk", InlineNone, 0, 2, 0xFE, 0x18, kFlowNext},
    {"no.", ShortInlineI, 0, 2, 0xFE, 0x19, kFlowPrefix},
    {"rethrow", InlineNone, 0, 2, 0xFE, 0x1A, kFlowReturn},
    {"unused", InlineNone, 0, 2, 0xFE, 0x1B, kFlowNext},
    {"sizeof", InlineType, 0, 2, 0xFE, 0x1C, kFlowNext},
    {"refanytype", InlineNone, 0, 2, 0xFE, 0x1D, kFlowNext},
    {"readonly.", InlineNone, 0, 2, 0xFE, 0x1E, kFlowPrefix},
    {"unused53", InlineNone, 0, 2, 0xFE, 0x1F, kFlowNext},
    {"unused54", InlineNone, 0, 2, 0xFE, 0x20, kFlowNext},
    {"unused55", InlineNone, 0, 2, 0xFE, 0x21, kFlowNext},
    {"unused70", InlineNone, 0, 2, 0xFE, 0x22, kFlowNext},
    {"illegal", InlineNone, 0, 2, 0xFE, 0x23, kFlowNext},
    {"endmac", InlineNone, 0, 2, 0xFE, 0x24, kFlowNext},
};

uint32_t IlOperandSize(IlOperandType type) {
    switch (type) {
    case InlineNone: return 0;
    case ShortInlineBrTarget:
    case ShortInlineI:
    case ShortInlineVar: return 1;
    case InlineVar: return 2;
    case InlineI8:
    case InlineR: return 8;
    default: return 4;
    }
}

uint64_t TruncateToU64(double value) {
    constexpr uint64_t kIndefinite = 0x8000000000000000ull;
    if (!std::isfinite(value)) return kIndefinite;
    double t = std::trunc(value);
    if (t < 0) {
        if (t < -9223372036854775808.0) return kIndefinite;
        return static_cast<uint64_t>(static_cast<int64_t>(t));
    }
    if (t >= 18446744073709551616.0) return kIndefinite;
    return static_cast<uint64_t>(t);
}

std::string StreamText(double value) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

namespace {

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t U64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buf[96];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

}  // namespace

ILCallScanner::ILCallScanner(CLI* cli, ZpArray<Zp_CallInf>* rows, std::unordered_map<uint64_t, int64_t>* funcIndex,
                             std::unordered_map<uint32_t, uint64_t>* tokenNodes,
                             std::unordered_map<uint32_t, uint32_t>* generic)
    : m_pCli(cli), m_pRows(rows), m_pFuncIndex(funcIndex), m_pTokenNodes(tokenNodes), m_pGeneric(generic) {}

void ILCallScanner::Push(uint64_t value, int32_t kind) {
    if (m_StackLength >= 100) return;
    ++m_StackLength;
    m_Stack[m_StackLength] = {kind, value};
}

IlValue ILCallScanner::Pop() {
    if (m_StackLength < 1 || m_StackLength > 99) return {};
    return m_Stack[m_StackLength--];
}

void ILCallScanner::Drop(int n) {
    for (int i = 0; i < n; ++i) Pop();
}

void ILCallScanner::AddFuncRow(const ZpSymNode& node) {
    if (RestoreMode()) return;
    m_CurrentMethod = node.m_Id;
    Zp_CallInf row{};
    row.kind = ZCK_FUNC;
    row.from.address = node.address;
    row.fromNode = node.m_Id;
    row.to.address = node.size;
    int64_t index = m_pRows->Add(row);
    if (m_pFuncIndex) (*m_pFuncIndex)[node.m_Id] = index;
}

void ILCallScanner::SetCallinf(uint32_t kind, uint32_t address, uint32_t token) {
    if (RestoreMode()) return;
    uint32_t t = token;
    if (m_pCli->IsMemberOfGenericInstance(t)) {
        auto it = m_pGeneric ? m_pGeneric->find(t) : std::unordered_map<uint32_t, uint32_t>::iterator{};
        if (m_pGeneric && it != m_pGeneric->end()) {
            t = it->second;
            if (Traced())
                std::printf(" SetCallinf 1 uAddr=%llx, toToken=%lx, OrgToken=%lx\n",
                            static_cast<unsigned long long>(address), static_cast<unsigned long>(token),
                            static_cast<unsigned long>(t));
        } else if (Traced()) {
            std::printf(" SetCallinf 2  uAddr=%llx, toToken=%lx\n", static_cast<unsigned long long>(address),
                        static_cast<unsigned long>(token));
        }
    } else if (Traced()) {
        std::printf(" SetCallinf 3  uAddr=%llx, toToken=%lx\n", static_cast<unsigned long long>(address),
                    static_cast<unsigned long>(token));
    }
    if (!m_pTokenNodes || !m_pTokenNodes->count(t)) return;
    Zp_CallInf row{};
    row.kind = kind;
    row.from.address = address;
    row.fromNode = m_CurrentMethod;
    row.toNode = t;
    m_pRows->Add(row);
}

bool ILCallScanner::ScanMethod(ZpSymNode& node, ZpArray<Zp_Dasm>& lines, uint32_t thisType) {
    m_ThisType = thisType;
    uint32_t rva = static_cast<uint32_t>(node.address);
    const PeSectionHeader& text = m_pCli->m_TextSection;
    const uint8_t* begin = m_pCli->ImageBegin();
    uint64_t imageSize = m_pCli->m_pImage.size();
    uint64_t offset = uint64_t{rva} - text.VirtualAddress;
    if (!begin || rva < text.VirtualAddress || rva - uint64_t{text.VirtualAddress} >= text.SizeOfRawData ||
        offset >= imageSize) {
        WriteLog(" Warning: Method uId=%08llx  RVA=%lx \n", static_cast<unsigned long long>(node.m_Id),
                 static_cast<unsigned long>(rva));
        return false;
    }
    const uint8_t* p = begin + offset;
    uint64_t left = imageSize - offset;
    uint8_t b = p[0];
    uint32_t header, codeSize;
    if ((b & 3) == 3) {
        // A fat header cut by the image's end gives no body.
        if (left < 12) return false;
        uint16_t flags;
        std::memcpy(&flags, p, 2);
        uint16_t maxStack;
        std::memcpy(&maxStack, p + 2, 2);
        codeSize = U32(p + 4);
        uint32_t locals = U32(p + 8);
        header = 12;
        if (Traced())
            std::printf("//%08llx: Method #%06llx  type %x size %lx maxstack %d localsToken %lx\n",
                        static_cast<unsigned long long>(node.address), static_cast<unsigned long long>(node.m_Id),
                        flags & 0xFFF, static_cast<unsigned long>(codeSize), maxStack,
                        static_cast<unsigned long>(locals));
    } else if ((b & 3) == 2) {
        codeSize = b >> 2;
        header = 1;
        if (Traced())
            std::printf("//%08llx: Method #%06llx  type %x  size %x\n", static_cast<unsigned long long>(node.address),
                        static_cast<unsigned long long>(node.m_Id), 2, codeSize);
    } else {
        return false;
    }
    // Code running past the image is cut at its end.
    if (codeSize > left - header) codeSize = static_cast<uint32_t>(left - header);
    node.size = codeSize;
    AddFuncRow(node);
    ListBody(static_cast<uint32_t>(node.m_Id), rva, p + header, codeSize, lines);
    return true;
}

void ILCallScanner::ListBody(uint32_t method, uint32_t rva, const uint8_t* code, uint32_t codeSize,
                             ZpArray<Zp_Dasm>& lines) {
    m_StackLength = 0;
    for (auto& e : m_Stack) e = {};
    m_LastField = 0;
    m_LastEventField = 0;
    const uint8_t* end = code + codeSize;
    for (const uint8_t* p = code; p < end;) {
        uint32_t offset = static_cast<uint32_t>(p - code);
        uint32_t address = rva + offset;
        std::string codeText, text;
        const IlOpcode* row;
        uint32_t opcode;
        IlOpcode unknown{"unused", InlineNone, 0, 2, 0xFE, 0, kFlowNext};
        if (*p == 0xFE) {
            codeText = "fe";
            if (++p >= end) break;  // a lone prefix byte at the end: no instruction
            if (*p <= 0x24) {
                row = &kIlTwoByte[*p];
            } else {
                unknown.byte2 = *p;
                row = &unknown;
            }
            opcode = 256 + *p;
        } else {
            row = &kIlOneByte[*p];
            opcode = *p;
        }
        codeText += Format("%02x", *p);
        text = row->mnemonic;
        const uint8_t* operand = p + 1;
        uint64_t size = IlOperandSize(row->operand);
        if (row->operand == InlineSwitch && static_cast<uint64_t>(end - operand) >= 4)
            size = 4 + 4ull * U32(operand);
        // An operand cut by the code's end ends the body.
        if (size > static_cast<uint64_t>(end - operand)) break;
        TrackInstruction(opcode, *row, operand, address);
        if (!m_Pending.empty() && ++m_PendingAge >= 8) {
            m_Pending.clear();
            m_PendingAge = 0;
        }
        const uint8_t* next = operand + size;
        Operands(*row, operand, rva, static_cast<uint32_t>(next - code), method, codeText, text);
        if (lines.IsEmpty() || lines[lines.GetSize() - 1].addr.address < address) {
            Zp_Dasm line;
            line.addr.address = address;
            line.codeText = std::move(codeText);
            line.asmText = std::move(text);
            lines.Add(line);
        }
        p = next;
    }
}

void ILCallScanner::Operands(const IlOpcode& row, const uint8_t* operand, uint32_t rva, uint32_t next, uint32_t method,
                             std::string& code, std::string& text) {
    auto branch = [&](uint32_t displacement) {
        uint32_t target = next + displacement;
        text += Format("\tIL_%04" PRIx32 "\t; 0x%08" PRIx32, target, rva + target);
    };
    auto tokenText = [&](uint32_t token, const char* fallback) {
        std::string t;
        if (m_pCli->TokenOperandText(token, t, method, nullptr)) text += "\t" + t;
        else text += Format("\t%s %08" PRIx32, fallback, token);
    };
    switch (row.operand) {
    case InlineBrTarget: {
        uint32_t d = U32(operand);
        code += Format(" %08" PRIx32, d);
        branch(d);
        break;
    }
    case ShortInlineBrTarget: {
        uint32_t d = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(operand[0])));
        code += Format(" %02" PRIx32, d);
        branch(d);
        break;
    }
    case InlineField:
    case InlineMethod: {
        uint32_t t = U32(operand);
        code += Format(" %08" PRIx32, t);
        std::string s;
        if (m_pCli->TokenOperandText(t, s, method, nullptr)) text += "\t" + s;
        else text += Format("\t %08" PRIx32, t);
        break;
    }
    case InlineString:
        code += Format(" %08" PRIx32, U32(operand));
        tokenText(U32(operand), "string");
        break;
    case InlineTok:
        code += Format(" %08" PRIx32, U32(operand));
        tokenText(U32(operand), "TOKEN-");
        break;
    case InlineType:
        code += Format(" %08" PRIx32, U32(operand));
        tokenText(U32(operand), "Type-");
        break;
    case InlineSig:
        code += Format(" %08" PRIx32, U32(operand));
        text += Format("\tsignature-0x%08" PRIx32, U32(operand));
        break;
    case InlineI:
        code += Format(" 0x%08" PRIx32, U32(operand));
        text += Format("\t%" PRId32, static_cast<int32_t>(U32(operand)));
        break;
    case InlineI8:
        code += Format(" %016" PRIx64, U64(operand));
        text += Format("\t%" PRId64, static_cast<int64_t>(U64(operand)));
        break;
    case InlineR: {
        double v;
        std::memcpy(&v, operand, 8);
        code += Format(" %016" PRIx64, TruncateToU64(v));
        text += "\t" + StreamText(v);
        break;
    }
    case ShortInlineR: {
        float v;
        std::memcpy(&v, operand, 4);
        code += Format(" %08" PRIx32, static_cast<uint32_t>(TruncateToU64(v)));
        text += "\t" + StreamText(v);
        break;
    }
    case InlineVar: {
        int16_t v;
        std::memcpy(&v, operand, 2);
        code += Format(" %04" PRIx32, static_cast<uint32_t>(int32_t{v}));
        text += Format("\tvariable_%d", int{v});
        break;
    }
    case ShortInlineVar: {
        int8_t v = static_cast<int8_t>(operand[0]);
        code += Format(" %02" PRIx32, static_cast<uint32_t>(int32_t{v}));
        text += Format("\tVaridx_%d", int{v});
        break;
    }
    case ShortInlineI:
        code += Format(" %02x", operand[0]);
        text += Format("\t%d", int{operand[0]});
        break;
    case InlineSwitch: {
        uint32_t count = U32(operand);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t d = U32(operand + 4 + 4ull * i);
            code += Format(" %08" PRIx32, d);
            text += Format("\tIL_%" PRIx32, d);
        }
        break;
    }
    case InlineNone:
        break;
    }
}

void ILCallScanner::TrackInstruction(uint32_t opcode, const IlOpcode& row, const uint8_t* operand, uint32_t address) {
    uint32_t token = row.operand == InlineNone || IlOperandSize(row.operand) < 4 ? 0 : U32(operand);
    bool full = !RestoreMode();
    auto endSubscription = [&] {
        m_Pending.clear();
        m_PendingAge = 0;
        m_LastField = 0;
    };
    auto unary = [&](int32_t kind) {
        IlValue e = Pop();
        Push(e.value, kind);
    };
    auto element = [&](int32_t kind) {
        Drop(1);
        IlValue e = Pop();
        Push(e.value, kind);
    };
    auto binary = [&](auto op, int32_t kind) {
        IlValue top = Pop(), next = Pop();
        Push(op(top.value, next.value), kind ? kind : top.kind);
    };
    switch (opcode) {
    case 0x02:  // ldarg.0
        if (m_ThisType) Push(m_ThisType, 22);
        else Push(0, 20);
        break;
    case 0x03: case 0x04: case 0x05: Push(opcode - 0x02, 14); break;
    case 0x0E: Push(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(operand[0]))), 14); break;
    case 0x06: case 0x07: case 0x08: case 0x09: Push(opcode - 0x06, 15); break;
    case 0x0F: case 0x11: case 0x12:
        Push(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(operand[0]))), 15);
        break;
    case 256 + 0x09: case 256 + 0x0A: {  // ldarg, ldarga
        uint16_t n;
        std::memcpy(&n, operand, 2);
        if (n == 0 || m_ThisType) Push(m_ThisType, 22);
        else Push(0, 20);
        break;
    }
    case 256 + 0x0C: case 256 + 0x0D: Push(0, 20); break;  // ldloc, ldloca
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x13: case 0x10: case 256 + 0x0E: case 256 + 0x0B: {
        IlValue e = Pop();
        if (e.kind == 17 && full) SetCallinf(ZCK_RED, address, static_cast<uint32_t>(e.value));
        break;
    }
    case 0x14: Push(0, 13); break;
    case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E:
        Push(static_cast<uint32_t>(row.constant), 5);
        break;
    case 0x1F: Push(static_cast<uint32_t>(int32_t{static_cast<int8_t>(operand[0])}), 5); break;
    case 0x20: Push(U32(operand), 5); break;
    case 0x21: Push(U64(operand), 7); break;
    case 0x22: {
        float v;
        std::memcpy(&v, operand, 4);
        Push(static_cast<uint32_t>(TruncateToU64(v)), 9);
        break;
    }
    case 0x23: Push(U64(operand), 10); break;
    case 0x25: {
        IlValue e = Pop();
        Push(e.value, e.kind);
        Push(e.value, e.kind);
        break;
    }
    case 0x26: case 0x2C: case 0x2D: case 0x39: case 0x3A: case 0x45: case 256 + 0x11: case 256 + 0x15:
        Drop(1);
        break;
    case 0x2E: case 0x2F: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37:
    case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40: case 0x41: case 0x42: case 0x43: case 0x44:
    case 0x70: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57: case 0xDF:
        Drop(2);
        break;
    case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F: case 0xA0: case 0xA1: case 0xA2: case 0xA4:
    case 256 + 0x17: case 256 + 0x18:
        Drop(3);
        break;
    case 0x27:  // jmp
        if (full) SetCallinf(ZCK_CALL, address, token);
        break;
    case 0x28: case 0x29: case 0x6F: {  // call, calli, callvirt
        Drop(1);
        Push(token, 11);
        if (full) SetCallinf(ZCK_CALL, address, token);
        if (full && m_pCli->IsInvokeMethod(token)) {
            m_pCli->AddEventCaller(m_LastEventField ? m_LastEventField : m_LastField, 0,
                                   static_cast<uint32_t>(m_CurrentMethod));
            m_LastEventField = 0;
        }
        if (m_Pending.size() >= 2) {
            uint32_t event = m_pCli->GetAddedEvent(token);
            if (event) {
                if (full) m_pCli->AddEventHandler(m_LastField, event, m_Pending.front());
                endSubscription();
            }
        }
        break;
    }
    case 0x73: {  // newobj
        IlValue e = Pop();
        Push(token, 16);
        if (full) SetCallinf(ZCK_CALL, address, token);
        if (m_Pending.size() == 1) m_Pending.push_back(static_cast<uint32_t>(e.value));
        break;
    }
    case 0x71:  // ldobj
        Drop(1);
        Push(token, 18);
        if (full) SetCallinf(ZCK_CALL, address, token);
        break;
    case 0x72: Push(token, 21); break;
    case 0xD0:
        Push(token, 19);
        if (full) SetCallinf(ZCK_REF, address, token);
        break;
    case 256 + 0x06: case 256 + 0x07:  // ldftn, ldvirtftn
        Push(token, 16);
        if (full) SetCallinf(ZCK_REF, address, token);
        m_Pending.push_back(token);
        break;
    case 0x7B: case 0x7C: case 0x7E: case 0x7F:
        Drop(1);
        Push(token, 17);
        if (full) SetCallinf(ZCK_REF, address, token);
        m_LastField = token;
        if (m_pCli->GetEventOfField(token)) m_LastEventField = token;
        break;
    case 0x7D: case 0x80: {  // stfld, stsfld
        IlValue v = Pop(), o = Pop();
        if (full && o.kind == 17) SetCallinf(ZCK_WRT, address, static_cast<uint32_t>(o.value));
        if (full) SetCallinf(ZCK_WRT, address, token);
        uint32_t event = m_pCli->GetEventOfField(token);
        if (v.kind == 16 && event) {
            if (!m_Pending.empty() && full) m_pCli->AddEventHandler(0, event, m_Pending.front());
            endSubscription();
        }
        break;
    }
    case 0x81: {  // stobj
        Drop(1);
        IlValue o = Pop();
        if (full && o.kind == 17) SetCallinf(ZCK_WRT, address, static_cast<uint32_t>(o.value));
        if (full) SetCallinf(ZCK_WRT, address, token);
        break;
    }
    case 0x8C: case 0x8D: case 0xA5: Drop(1); Push(token, 13); break;
    case 256 + 0x1C: Push(token, 11); break;
    case 256 + 0x00: Push(0, 11); break;
    case 256 + 0x0F: case 256 + 0x1D: Drop(1); Push(0, 11); break;
    case 256 + 0x01: case 256 + 0x02: case 256 + 0x03: case 256 + 0x04: case 256 + 0x05: Drop(2); Push(0, 11); break;
    case 0x46: case 0x47: case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4D: unary(11); break;
    case 0x4C: unary(7); break;
    case 0x4E: case 0x50: unary(9); break;
    case 0x4F: unary(10); break;
    case 0x67: case 0x68: case 0x69: case 0xD3: case 0xD2: case 0xD1: case 0xE0: case 0xD4: case 0xD5: case 0x82:
    case 0x83: case 0x84: case 0x8A: case 0x8B: case 0x8E: case 0xC2: case 0xC6:
        unary(11);
        break;
    case 0x6A: case 0xB9: case 0xBA: case 0x85: case 0x89: unary(7); break;
    case 0x6D: case 0x86: case 0x87: case 0x88: unary(12); break;
    case 0x6E: unary(8); break;
    case 0x6B: unary(9); break;
    case 0x6C: case 0xC3: unary(10); break;
    case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7: case 0xB8: unary(13); break;
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x97: element(11); break;
    // ldelem.i8 takes its two entries like every other ldelem form.
    case 0x96: element(7); break;
    case 0x98: element(9); break;
    case 0x99: element(10); break;
    case 0x8F: case 0x9A: case 0xA3: element(13); break;
    case 0x58: case 0xD6: case 0xD7: binary([](uint64_t a, uint64_t b) { return a + b; }, 11); break;
    case 0x59: binary([](uint64_t a, uint64_t b) { return a - b; }, 11); break;
    case 0xDA: case 0xDB: binary([](uint64_t a, uint64_t b) { return b - a; }, 11); break;
    case 0x5A: case 0xD8: case 0xD9: binary([](uint64_t a, uint64_t b) { return a * b; }, 11); break;
    case 0x5B: binary([](uint64_t a, uint64_t b) { return b ? a / b : 0; }, 11); break;
    case 0x5C: binary([](uint64_t a, uint64_t b) { return b ? a / b : 0; }, 12); break;
    case 0x5D: case 0x5E: binary([](uint64_t a, uint64_t b) { return b ? a % b : 0; }, 0); break;
    case 0x5F: binary([](uint64_t a, uint64_t b) { return a & b; }, 0); break;
    case 0x60: binary([](uint64_t a, uint64_t b) { return a | b; }, 0); break;
    case 0x61: binary([](uint64_t a, uint64_t b) { return a ^ b; }, 0); break;
    case 0x62: binary([](uint64_t a, uint64_t b) { return a << (b % 64); }, 0); break;
    case 0x64: binary([](uint64_t a, uint64_t b) { return a >> (b % 64); }, 0); break;
    // shr takes its two entries like shr.un; the shift is arithmetic.
    case 0x63:
        binary([](uint64_t a, uint64_t b) { return static_cast<uint64_t>(static_cast<int64_t>(a) >> (b % 64)); }, 0);
        break;
    case 0x65: case 0x66: {
        IlValue e = Pop();
        Push(e.value == 0 ? 1 : 0, e.kind);
        break;
    }
    default:
        break;  // no stack change
    }
}

}  // namespace CSharp
