// Formatters of the generic coprocessor, FPA, XScale and Maverick Crunch rows
// of table A, and the template reader shared with the VFP formatters.
#include <cstdlib>

#include "arm_opcode/arm_disasm.h"
#include "arm_opcode/arm_format_fields.h"

using armfmt::ReadNumber;

// Operand codes: %c condition; %N, %R, %F lo.hi; decimal field, core
// register, FPA operand; %E lo.hi.k; field with bit k above it; %p, %r, %L, %n
// FPA precision, rounding, load/store precision, register count; %a
// coprocessor address; %h Maverick shift; %y, %z digit: single and double
// VFP operands; %D double list; %Q quad register Qn; %H bits 16-19 in hex;
// %b fraction bits; %e floating-point immediate; %v VSEL condition.
void Arm_DisASM::ExtTemplate(const char* p) {
    // Walks the template once, alternating between plain text and operand codes. The helpers
    // append to the same line text, so output order is template order.
    while (*p) {
        if (*p != '%') {
            // A run of plain text, tabs and commas included, is copied with one append. The inner
            // loop also stops at the terminator, so a template that ends in text leaves p on the
            // null and ends the outer loop.
            const char* start = p;
            while (*p && *p != '%') ++p;
            m_text.append(start, static_cast<size_t>(p - start));
            continue;
        }
        // The letter is taken before p moves past the pair, so p then stands on the first digit of
        // any bit positions. A percent sign must have a letter behind it, or the step of two would
        // pass the terminator.
        const char code = p[1];
        p += 2;
        switch (code) {
        case 'c': pCond(); break;
        // The low bit is read into a variable first because C++ does not fix the order in which
        // arguments are evaluated. With both reads inside the call, 8.11 could arrive as 11 and 8.
        case 'N': { const int lo = ReadNumber(p); pBitfieldDec(lo, ReadNumber(p)); break; }
        case 'R': { const int lo = ReadNumber(p); pReg(lo, ReadNumber(p)); break; }
        case 'F': { const int lo = ReadNumber(p); pFPAOperand(lo, ReadNumber(p)); break; }
        case 'E': {
            const int lo = ReadNumber(p);
            const int hi = ReadNumber(p);
            // Both ends of the field are already stored, so the one read left among the arguments,
            // the extra bit k, has nothing to race with.
            pBitfieldExtDec(lo, hi, ReadNumber(p));
            break;
        }
        case 'p': pFPAPrecision(); break;
        case 'r': pFPARounding(); break;
        case 'L': pFPALdStPrecision(); break;
        case 'n': pFPARegCount(); break;
        case 'a': pCopAddress(); break;
        case 'h': pSignedImm8(); break;
        // One digit follows the letter, with no dot or semicolon: '2' minus '0' gives 2, and p
        // steps over it in the same expression.
        case 'y': pCOP_y(*p++ - '0'); break;
        case 'z': pCOP_z(*p++ - '0'); break;
        case 'D': pVfpDRegList(); break;
        // From here to the v code the bit positions are fixed in the call, so a template writes
        // the bare letter. Digits placed after it would be printed as text.
        case 'Q': pVfpQReg(16, 19, 7); break;
        case 'H': pBitfieldHex(16, 19); break;
        case 'b': pCOP_bk_(5, 0, 3); break;
        case 'e': pCOP_bE_(0, 3, 16, 19); break;
        case 'v': pVselCond(20, 21); break;
        // An unlisted letter is printed as itself, so a doubled percent sign yields one percent
        // sign, and a mistyped code shows up in the output instead of stopping the decoder.
        default: m_text += code; break;
        }
    }
}

// ---- XScale

void Arm_DisASM::xs_mia() { ExtLine("mia", "%c\tacc0, %R0.3;, %R12.15;"); }
void Arm_DisASM::xs_miaph() { ExtLine("miaph", "%c\tacc0, %R0.3;, %R12.15;"); }
void Arm_DisASM::xs_miaxy() {
    // The mnemonic is put together in pieces because its suffix depends on the word: bit 17 gives
    // the first letter and bit 16 the second, so 17 set and 16 clear prints miaTB. Both letters
    // must be added before the template, which opens with the condition.
    Mnemonic("mia");
    Add((m_insn >> 17) & 1 ? "T" : "B");
    Add((m_insn >> 16) & 1 ? "T" : "B");
    ExtTemplate("%c\tacc0, %R0.3;, %R12.15;");
}
// The destination is printed first, so acc0 leads here and closes the line in xs_mra. Bits 12-15
// come before bits 16-19 in both directions.
void Arm_DisASM::xs_mar() { ExtLine("mar", "%c\tacc0, %R12.15;, %R16.19;"); }
void Arm_DisASM::xs_mra() { ExtLine("mra", "%c\t%R12.15;, %R16.19;, acc0"); }

// ---- FPA

#define FPA_DYADIC(name) \
    void Arm_DisASM::fpa_##name() { ExtLine(#name, "%c%p%r\t%F12.14;, %F16.18;, %F0.3;"); }
// The macro argument becomes both the method name and, through #name, the printed mnemonic, so
// renaming an entry changes the output. The destination and first operand have three bits, enough
// for the eight FPA registers; the second has four, because in FPA encodings bit 3 selects a
// constant instead of a register.
FPA_DYADIC(adf) FPA_DYADIC(muf) FPA_DYADIC(suf) FPA_DYADIC(rsf) FPA_DYADIC(dvf) FPA_DYADIC(rdf)
FPA_DYADIC(pow) FPA_DYADIC(rpw) FPA_DYADIC(rmf) FPA_DYADIC(fml) FPA_DYADIC(fdv) FPA_DYADIC(frd)
FPA_DYADIC(pol)
#undef FPA_DYADIC

#define FPA_MONADIC(name) \
    void Arm_DisASM::fpa_##name() { FpaUnary(#name); }
FPA_MONADIC(mvf) FPA_MONADIC(mnf) FPA_MONADIC(rnd) FPA_MONADIC(sqt) FPA_MONADIC(log) FPA_MONADIC(lgn)
FPA_MONADIC(exp) FPA_MONADIC(sin) FPA_MONADIC(cos) FPA_MONADIC(tan) FPA_MONADIC(asn) FPA_MONADIC(atn)
FPA_MONADIC(urd) FPA_MONADIC(nrm)
#undef FPA_MONADIC

void Arm_DisASM::fpa_flt() { ExtLine("flt", "%c%p%r\t%F16.18;, %R12.15;"); }
// The result goes to a core register, so there is a rounding code but no precision code. The
// source field stops at bit 2, which leaves out the constant selector in bit 3.
void Arm_DisASM::fpa_fix() { ExtLine("fix", "%c%r\t%R12.15;, %F0.2;"); }
// The status and control transfers print one core register from bits 12-15 whichever way the data
// moves; the mnemonic alone tells reads from writes.
void Arm_DisASM::fpa_wfs() { ExtLine("wfs", "%c\t%R12.15;"); }
void Arm_DisASM::fpa_rfs() { ExtLine("rfs", "%c\t%R12.15;"); }
void Arm_DisASM::fpa_wfc() { ExtLine("wfc", "%c\t%R12.15;"); }
void Arm_DisASM::fpa_rfc() { ExtLine("rfc", "%c\t%R12.15;"); }
// A compare has no destination, so bits 12-14 are not printed and the operands start at bits
// 16-18.
void Arm_DisASM::fpa_cmf() { ExtLine("cmf", "%c\t%F16.18;, %F0.3;"); }
void Arm_DisASM::fpa_cnf() { ExtLine("cnf", "%c\t%F16.18;, %F0.3;"); }
void Arm_DisASM::fpa_cmfe() { ExtLine("cmfe", "%c\t%F16.18;, %F0.3;"); }
void Arm_DisASM::fpa_cnfe() { ExtLine("cnfe", "%c\t%F16.18;, %F0.3;"); }
// Loads and stores use %L, not the %p of the arithmetic forms, as their precision is encoded in
// different bits.
void Arm_DisASM::fpa_stf() { ExtLine("stf", "%c%L\t%F12.14;, %a"); }
void Arm_DisASM::fpa_ldf() { ExtLine("ldf", "%c%L\t%F12.14;, %a"); }
// The multiple forms print a register count between the first register and the address, and carry
// no precision suffix.
void Arm_DisASM::fpa_sfm() { ExtLine("sfm", "%c\t%F12.14;, %n, %a"); }
void Arm_DisASM::fpa_lfm() { ExtLine("lfm", "%c\t%F12.14;, %n, %a"); }

// ---- Maverick Crunch

#define MV(name, tmpl) \
    void Arm_DisASM::mv_##name() { ExtLine(#name, "%c" tmpl); }
// The literal "%c" is joined to the template at compile time, so each entry begins with its own
// tab. The register prefix is plain text and %N adds the number: a value of 3 in bits 12-15 prints
// mvf3 here and mvdx3 in cfldr64.
MV(cfldrs, "\tmvf%N12.15;, %a")
MV(cfldrd, "\tmvd%N12.15;, %a")
MV(cfldr32, "\tmvfx%N12.15;, %a")
MV(cfldr64, "\tmvdx%N12.15;, %a")
MV(cfstrs, "\tmvf%N12.15;, %a")
MV(cfstrd, "\tmvd%N12.15;, %a")
MV(cfstr32, "\tmvfx%N12.15;, %a")
MV(cfstr64, "\tmvdx%N12.15;, %a")
MV(cfmvsr, "\tmvf%N16.19;, %R12.15;")
// The single-precision transfer to a core register (bit 20 set).
MV(cfmvrs, "\t%R12.15;, mvf%N16.19;")
MV(cfmvdlr, "\tmvd%N16.19;, %R12.15;")
MV(cfmvrdl, "\t%R12.15;, mvd%N16.19;")
MV(cfmvdhr, "\tmvd%N16.19;, %R12.15;")
MV(cfmvrdh, "\t%R12.15;, mvd%N16.19;")
MV(cfmv64lr, "\tmvdx%N16.19;, %R12.15;")
MV(cfmvr64l, "\t%R12.15;, mvdx%N16.19;")
MV(cfmv64hr, "\tmvdx%N16.19;, %R12.15;")
MV(cfmvr64h, "\t%R12.15;, mvdx%N16.19;")
MV(cfmval32, "\tmvax%N12.15;, mvfx%N16.19;")
MV(cfmv32al, "\tmvfx%N12.15;, mvax%N16.19;")
MV(cfmvam32, "\tmvax%N12.15;, mvfx%N16.19;")
MV(cfmv32am, "\tmvfx%N12.15;, mvax%N16.19;")
MV(cfmvah32, "\tmvax%N12.15;, mvfx%N16.19;")
MV(cfmv32ah, "\tmvfx%N12.15;, mvax%N16.19;")
MV(cfmva32, "\tmvax%N12.15;, mvfx%N16.19;")
MV(cfmv32a, "\tmvfx%N12.15;, mvax%N16.19;")
MV(cfmva64, "\tmvax%N12.15;, mvdx%N16.19;")
MV(cfmv64a, "\tmvdx%N12.15;, mvax%N16.19;")
MV(cfmvsc32, "\tdspsc, mvdx%N12.15;")
MV(cfmv32sc, "\tmvdx%N12.15;, dspsc")
MV(cfcpys, "\tmvf%N12.15;, mvf%N16.19;")
MV(cfcpyd, "\tmvd%N12.15;, mvd%N16.19;")
MV(cfcvtsd, "\tmvd%N12.15;, mvf%N16.19;")
MV(cfcvtds, "\tmvf%N12.15;, mvd%N16.19;")
MV(cfcvt32s, "\tmvf%N12.15;, mvfx%N16.19;")
MV(cfcvt32d, "\tmvd%N12.15;, mvfx%N16.19;")
MV(cfcvt64s, "\tmvf%N12.15;, mvdx%N16.19;")
MV(cfcvt64d, "\tmvd%N12.15;, mvdx%N16.19;")
MV(cfcvts32, "\tmvfx%N12.15;, mvf%N16.19;")
MV(cfcvtd32, "\tmvfx%N12.15;, mvd%N16.19;")
MV(cftruncs32, "\tmvfx%N12.15;, mvf%N16.19;")
MV(cftruncd32, "\tmvfx%N12.15;, mvd%N16.19;")
MV(cfrshl32, "\tmvfx%N16.19;, mvfx%N0.3;, %R12.15;")
MV(cfrshl64, "\tmvdx%N16.19;, mvdx%N0.3;, %R12.15;")
MV(cfsh32, "\tmvfx%N12.15;, mvfx%N16.19;, #%h")
MV(cfsh64, "\tmvdx%N12.15;, mvdx%N16.19;, #%h")
MV(cfcmps, "\t%R12.15;, mvf%N16.19;, mvf%N0.3;")
MV(cfcmpd, "\t%R12.15;, mvd%N16.19;, mvd%N0.3;")
MV(cfcmp32, "\t%R12.15;, mvfx%N16.19;, mvfx%N0.3;")
MV(cfcmp64, "\t%R12.15;, mvdx%N16.19;, mvdx%N0.3;")
#define MV1(name, k) MV(name, "\t" k "%N12.15;, " k "%N16.19;")
#define MV2(name, k) MV(name, "\t" k "%N12.15;, " k "%N16.19;, " k "%N0.3;")
MV1(cfabss, "mvf") MV1(cfabsd, "mvd") MV1(cfnegs, "mvf") MV1(cfnegd, "mvd")
MV2(cfadds, "mvf") MV2(cfaddd, "mvd") MV2(cfsubs, "mvf") MV2(cfsubd, "mvd")
MV2(cfmuls, "mvf") MV2(cfmuld, "mvd")
MV1(cfabs32, "mvfx") MV1(cfabs64, "mvdx") MV1(cfneg32, "mvfx") MV1(cfneg64, "mvdx")
MV2(cfadd32, "mvfx") MV2(cfadd64, "mvdx") MV2(cfsub32, "mvfx") MV2(cfsub64, "mvdx")
MV2(cfmul32, "mvfx") MV2(cfmul64, "mvdx") MV2(cfmac32, "mvfx") MV2(cfmsc32, "mvfx")
#undef MV1
#undef MV2
MV(cfmadd32, "\tmvax%N5.7;, mvfx%N12.15;, mvfx%N16.19;, mvfx%N0.3;")
MV(cfmsub32, "\tmvax%N5.7;, mvfx%N12.15;, mvfx%N16.19;, mvfx%N0.3;")
MV(cfmadda32, "\tmvax%N5.7;, mvax%N12.15;, mvfx%N16.19;, mvfx%N0.3;")
MV(cfmsuba32, "\tmvax%N5.7;, mvax%N12.15;, mvfx%N16.19;, mvfx%N0.3;")
#undef MV

// ---- generic coprocessor

namespace {
// Used by four formatters, both directions and both 2 forms, so an edit here changes them all. For
// 0xec510f1e the fields give coprocessor 15, opcode 1, core registers 0 and 1, and cr14.
const char kMcrr[] = "%c\t%N8.11;, %N4.7;, %R12.15;, %R16.19;, cr%N0.3;";
// The first opcode takes four bits here but three in kMrc, where bit 20 holds the transfer
// direction. The second opcode is printed in braces even when it is 0.
const char kCdp[] = "%c\t%N8.11;, %N20.23;, cr%N12.15;, cr%N16.19;, cr%N0.3;, {%N5.7;}";
// Serves moves both ways, since the operands are listed in the same order. For 0xee110f10 it
// yields 15, 0, core register 0, cr1, cr0, {0}.
const char kMrc[] = "%c\t%N8.11;, %N21.23;, %R12.15;, cr%N16.19;, cr%N0.3;, {%N5.7;}";
// Opens with the condition, so a caller that wants the l suffix has to add it before running this
// template.
const char kLdc[] = "%c\t%N8.11;, cr%N12.15;, %a";
}  // namespace

void Arm_DisASM::cop_mcrr() { ExtLine("mcrr", kMcrr); }
void Arm_DisASM::cop_mrrc() { ExtLine("mrrc", kMcrr); }
void Arm_DisASM::cop_cdp() { ExtLine("cdp", kCdp); }
// The flags name is fixed text and bits 12-15 are not read, so the row leading here must itself
// require 15 in that field and stand above the general cop_mrc row.
void Arm_DisASM::cop_mrcApsr() {
    ExtLine("mrc", "%c\t%N8.11;, %N21.23;, APSR_nzcv, cr%N16.19;, cr%N0.3;, {%N5.7;}");
}
void Arm_DisASM::cop_mrc() { ExtLine("mrc", kMrc); }
void Arm_DisASM::cop_mcr() { ExtLine("mcr", kMrc); }
void Arm_DisASM::cop_stc() {
    Mnemonic("stc");
    // Bit 22 marks the long form. Adding the letter now gives stcl followed by the condition;
    // after the template it would land behind the address.
    if ((m_insn >> 22) & 1) Add("l");
    ExtTemplate(kLdc);
}
void Arm_DisASM::cop_ldc() {
    Mnemonic("ldc");
    if ((m_insn >> 22) & 1) Add("l");
    ExtTemplate(kLdc);
}
// The 2 forms have the same field layout as the plain ones, so they reuse the templates and differ
// in the mnemonic.
void Arm_DisASM::cop_mrrc2() { ExtLine("mrrc2", kMcrr); }
void Arm_DisASM::cop_mcrr2() { ExtLine("mcrr2", kMcrr); }
void Arm_DisASM::cop_ldc2() {
    Mnemonic("ldc2");
    // Bit 22 has the same meaning as in cop_ldc, and the suffix follows the digit: ldc2l.
    if ((m_insn >> 22) & 1) Add("l");
    ExtTemplate(kLdc);
}
void Arm_DisASM::cop_stc2() {
    Mnemonic("stc2");
    if ((m_insn >> 22) & 1) Add("l");
    ExtTemplate(kLdc);
}
void Arm_DisASM::cop_cdp2() { ExtLine("cdp2", kCdp); }
void Arm_DisASM::cop_mcr2() { ExtLine("mcr2", kMrc); }
void Arm_DisASM::cop_mrc2() { ExtLine("mrc2", kMrc); }
