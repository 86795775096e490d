// Formatters of the VFP rows of table A: loads and stores, transfers between
// core and extension registers, conversions and arithmetic.
#include "arm_opcode/arm_disasm.h"
#include "arm_opcode/arm_format_fields.h"

namespace {

using armfmt::Bit;

const char* const kRoundLetter[4] = {"a", "n", "p", "m"};

}  // namespace

#define VFP(name, mnemonic, tmpl) \
    void Arm_DisASM::vfp_##name() { ExtLine(mnemonic, tmpl); }

// ---- loads, stores, multiple transfers
VFP(vpushD, "vpush", "%c\t%D")
VFP(vstmdbD, "vstmdb", "%c\t%R16.19;!, %D")
VFP(vldmdbD, "vldmdb", "%c\t%R16.19;!, %D")
VFP(vpopD, "vpop", "%c\t%D")
VFP(vstrD, "vstr", "%c\t%z1, %a")
VFP(vldrD, "vldr", "%c\t%z1, %a")
VFP(vpushS, "vpush", "%c\t%y3")
VFP(vstmdbS, "vstmdb", "%c\t%R16.19;!, %y3")
VFP(vldmdbS, "vldmdb", "%c\t%R16.19;!, %y3")
VFP(vpopS, "vpop", "%c\t%y3")
VFP(vstrS, "vstr", "%c\t%y1, %a")
VFP(vldrS, "vldr", "%c\t%y1, %a")
VFP(fstmdbx, "fstmdbx", "%c\t%R16.19;!, %z3")
// The decrement-before load of the same form (write-back always set).
VFP(fldmdbx, "fldmdbx", "%c\t%R16.19;!, %z3")

#define VFP_IA(name, mnemonic, list)                 \
    void Arm_DisASM::vfp_##name() {                  \
        ExtLine(mnemonic, "%c\t%R16.19;");           \
        if (Bit(m_insn, 21)) Add("!");               \
        ExtTemplate(", " list);                      \
    }
VFP_IA(vstmiaD, "vstmia", "%D")
VFP_IA(vldmiaD, "vldmia", "%D")
VFP_IA(vstmiaS, "vstmia", "%y3")
VFP_IA(vldmiaS, "vldmia", "%y3")
VFP_IA(fstmiax, "fstmiax", "%z3")
VFP_IA(fldmiax, "fldmiax", "%z3")
#undef VFP_IA

// ---- Advanced SIMD transfers
VFP(vdup32D, "vdup", "%c.32\t%z2, %R12.15;")
VFP(vdup16D, "vdup", "%c.16\t%z2, %R12.15;")
VFP(vdup32Q, "vdup", "%c.32\t%Q, %R12.15;")
VFP(vdup16Q, "vdup", "%c.16\t%Q, %R12.15;")
VFP(vdup8D, "vdup", "%c.8\t%z2, %R12.15;")
VFP(vdup8Q, "vdup", "%c.8\t%Q, %R12.15;")
VFP(vmovDRR, "vmov", "%c\t%z0, %R12.15;, %R16.19;")
VFP(vmovRRD, "vmov", "%c\t%R12.15;, %R16.19;, %z0")
VFP(vmovLane32To, "vmov", "%c.32\t%z2[%N21.21;], %R12.15;")
VFP(vmovLane32From, "vmov", "%c.32\t%R12.15;, %z2[%N21.21;]")
VFP(vmovLane16To, "vmov", "%c.16\t%z2[%E6.6.21;], %R12.15;")
VFP(vmovLane8To, "vmov", "%c.8\t%z2[%E5.6.21;], %R12.15;")
void Arm_DisASM::vfp_vmovLane16From() {
    ExtLine("vmov", "%c");
    Add(Bit(m_insn, 23) ? ".u16\t" : ".s16\t");
    ExtTemplate("%R12.15;, %z2[%E6.6.21;]");
}
void Arm_DisASM::vfp_vmovLane8From() {
    ExtLine("vmov", "%c");
    Add(Bit(m_insn, 23) ? ".u8\t" : ".s8\t");
    ExtTemplate("%R12.15;, %z2[%E5.6.21;]");
}

// ---- half-precision conversions
#define VFP_HALF(name, tmpl)                          \
    void Arm_DisASM::vfp_##name() {                   \
        Mnemonic("vcvt");                             \
        Add(Bit(m_insn, 7) ? "t" : "b");              \
        ExtTemplate(tmpl);                            \
    }
VFP_HALF(vcvtF64F16, "%c.f64.f16\t%z1, %y0")
VFP_HALF(vcvtF16F64, "%c.f16.f64\t%y1, %z0")
VFP_HALF(vcvtF32F16, "%c.f32.f16\t%y1, %y0")
VFP_HALF(vcvtF16F32, "%c.f16.f32\t%y1, %y0")
#undef VFP_HALF

// ---- system registers and single-register moves
VFP(vmsrFpsid, "vmsr", "%c\tfpsid, %R12.15;")
VFP(vmsrFpscr, "vmsr", "%c\tfpscr, %R12.15;")
VFP(vmsrMvfr1, "vmsr", "%c\tmvfr1, %R12.15;")
VFP(vmsrMvfr0, "vmsr", "%c\tmvfr0, %R12.15;")
VFP(vmsrFpexc, "vmsr", "%c\tfpexc, %R12.15;")
VFP(vmsrFpinst, "vmsr", "%c\tfpinst, %R12.15;")
VFP(vmsrFpinst2, "vmsr", "%c\tfpinst2, %R12.15;")
VFP(vmrsFpsid, "vmrs", "%c\t%R12.15;, fpsid")
VFP(vmrsApsr, "vmrs", "%c\tAPSR_nzcv, fpscr")
VFP(vmrsFpscr, "vmrs", "%c\t%R12.15;, fpscr")
VFP(vmrsMvfr1, "vmrs", "%c\t%R12.15;, mvfr1")
VFP(vmrsMvfr0, "vmrs", "%c\t%R12.15;, mvfr0")
VFP(vmrsFpexc, "vmrs", "%c\t%R12.15;, fpexc")
VFP(vmrsFpinst, "vmrs", "%c\t%R12.15;, fpinst")
VFP(vmrsFpinst2, "vmrs", "%c\t%R12.15;, fpinst2")
VFP(vmsrImpl, "vmsr", "%c\t<impl def %H>, %R12.15;")
VFP(vmrsImpl, "vmrs", "%c\t%R12.15;, <impl def %H>")
VFP(vmovSR, "vmov", "%c\t%y2, %R12.15;")
VFP(vmovRS, "vmov", "%c\t%R12.15;, %y2")

// ---- compares, moves, unary operations, conversions
void Arm_DisASM::vfp_vcmpZeroS() {
    Mnemonic(Bit(m_insn, 7) ? "vcmpe" : "vcmp");
    ExtTemplate("%c.f32\t%y1, #0.0");
}
void Arm_DisASM::vfp_vcmpZeroD() {
    Mnemonic(Bit(m_insn, 7) ? "vcmpe" : "vcmp");
    ExtTemplate("%c.f64\t%z1, #0.0");
}
void Arm_DisASM::vfp_vcmpS() {
    Mnemonic(Bit(m_insn, 7) ? "vcmpe" : "vcmp");
    ExtTemplate("%c.f32\t%y1, %y0");
}
void Arm_DisASM::vfp_vcmpD() {
    Mnemonic(Bit(m_insn, 7) ? "vcmpe" : "vcmp");
    ExtTemplate("%c.f64\t%z1, %z0");
}
VFP(vmovS, "vmov", "%c.f32\t%y1, %y0")
VFP(vabsS, "vabs", "%c.f32\t%y1, %y0")
VFP(vmovD, "vmov", "%c.f64\t%z1, %z0")
VFP(vabsD, "vabs", "%c.f64\t%z1, %z0")
VFP(vnegS, "vneg", "%c.f32\t%y1, %y0")
VFP(vsqrtS, "vsqrt", "%c.f32\t%y1, %y0")
VFP(vnegD, "vneg", "%c.f64\t%z1, %z0")
VFP(vsqrtD, "vsqrt", "%c.f64\t%z1, %z0")
VFP(vcvtF64F32, "vcvt", "%c.f64.f32\t%z1, %y0")
VFP(vcvtF32F64, "vcvt", "%c.f32.f64\t%y1, %z0")
void Arm_DisASM::vfp_vcvtF32Int() {
    ExtLine("vcvt", "%c.f32.");
    Add(Bit(m_insn, 7) ? "s" : "u");
    ExtTemplate("32\t%y1, %y0");
}
void Arm_DisASM::vfp_vcvtF64Int() {
    ExtLine("vcvt", "%c.f64.");
    Add(Bit(m_insn, 7) ? "s" : "u");
    ExtTemplate("32\t%z1, %y0");
}
void Arm_DisASM::vfp_vcvtF32Fixed() {
    ExtLine("vcvt", "%c.f32.");
    Add(Bit(m_insn, 16) ? "u" : "s");
    Add(Bit(m_insn, 7) ? "32" : "16");
    ExtTemplate("\t%y1, %y1, #%b");
}
void Arm_DisASM::vfp_vcvtF64Fixed() {
    ExtLine("vcvt", "%c.f64.");
    Add(Bit(m_insn, 16) ? "u" : "s");
    Add(Bit(m_insn, 7) ? "32" : "16");
    ExtTemplate("\t%z1, %z1, #%b");
}
void Arm_DisASM::vfp_vcvtIntF32() {
    Mnemonic(Bit(m_insn, 7) ? "vcvt" : "vcvtr");
    pCond();
    Add(Bit(m_insn, 16) ? ".s32.f32\t" : ".u32.f32\t");
    ExtTemplate("%y1, %y0");
}
void Arm_DisASM::vfp_vcvtIntF64() {
    Mnemonic(Bit(m_insn, 7) ? "vcvt" : "vcvtr");
    pCond();
    Add(Bit(m_insn, 16) ? ".s32.f64\t" : ".u32.f64\t");
    ExtTemplate("%y1, %z0");
}
void Arm_DisASM::vfp_vcvtFixedF32() {
    ExtLine("vcvt", "%c");
    Add(Bit(m_insn, 16) ? ".u" : ".s");
    Add(Bit(m_insn, 7) ? "32.f32\t" : "16.f32\t");
    ExtTemplate("%y1, %y1, #%b");
}
void Arm_DisASM::vfp_vcvtFixedF64() {
    ExtLine("vcvt", "%c");
    Add(Bit(m_insn, 16) ? ".u" : ".s");
    Add(Bit(m_insn, 7) ? "32.f64\t" : "16.f64\t");
    ExtTemplate("%z1, %z1, #%b");
}
VFP(vmovRRD2, "vmov", "%c\t%R12.15;, %R16.19;, %z0")
VFP(vmovImmS, "vmov", "%c.f32\t%y1, #%e")
VFP(vmovImmD, "vmov", "%c.f64\t%z1, #%e")
VFP(vmovSSRR, "vmov", "%c\t%y4, %R12.15;, %R16.19;")
VFP(vmovRRSS, "vmov", "%c\t%R12.15;, %R16.19;, %y4")

// ---- three-operand arithmetic
#define VFP3(name, mnemonic)                                                  \
    VFP(name##S, mnemonic, "%c.f32\t%y1, %y2, %y0")                           \
    VFP(name##D, mnemonic, "%c.f64\t%z1, %z2, %z0")
VFP3(vmla, "vmla") VFP3(vmls, "vmls") VFP3(vnmls, "vnmls") VFP3(vnmla, "vnmla")
VFP3(vmul, "vmul") VFP3(vnmul, "vnmul") VFP3(vadd, "vadd") VFP3(vsub, "vsub") VFP3(vdiv, "vdiv")
VFP3(vfma, "vfma") VFP3(vfms, "vfms") VFP3(vfnma, "vfnma") VFP3(vfnms, "vfnms")
VFP3(vmaxnm, "vmaxnm") VFP3(vminnm, "vminnm")
#undef VFP3

// ---- ARMv8 additions
VFP(vselS, "vsel", "%v%c.f32\t%y1, %y2, %y0")
VFP(vselD, "vsel", "%v%c.f64\t%z1, %z2, %z0")
void Arm_DisASM::vfp_vcvtRoundS() {
    Mnemonic("vcvt");
    Add(kRoundLetter[(m_insn >> 16) & 3]);
    pCond();
    Add(Bit(m_insn, 7) ? ".s" : ".u");
    ExtTemplate("32.f32\t%y1, %y0");
}
void Arm_DisASM::vfp_vcvtRoundD() {
    Mnemonic("vcvt");
    Add(kRoundLetter[(m_insn >> 16) & 3]);
    pCond();
    Add(Bit(m_insn, 7) ? ".s" : ".u");
    ExtTemplate("32.f64\t%y1, %z0");
}

namespace {
// VRINTR, VRINTZ, VRINTX by bits 16 and 7; both set is taken by VCVT first.
const char* VrintLetter(uint32_t w) {
    const uint32_t k = Bit(w, 16) * 2 + Bit(w, 7);
    return k == 0 ? "r" : k == 1 ? "z" : k == 2 ? "x" : "?";
}
}  // namespace

void Arm_DisASM::vfp_vrintS() {
    Mnemonic("vrint");
    Add(VrintLetter(m_insn));
    ExtTemplate("%c.f32\t%y1, %y0");
}
void Arm_DisASM::vfp_vrintD() {
    Mnemonic("vrint");
    Add(VrintLetter(m_insn));
    ExtTemplate("%c.f64\t%z1, %z0");
}
void Arm_DisASM::vfp_vrintRoundS() {
    Mnemonic("vrint");
    Add(kRoundLetter[(m_insn >> 16) & 3]);
    ExtTemplate("%c.f32\t%y1, %y0");
}
void Arm_DisASM::vfp_vrintRoundD() {
    Mnemonic("vrint");
    Add(kRoundLetter[(m_insn >> 16) & 3]);
    ExtTemplate("%c.f64\t%z1, %z0");
}
#undef VFP
