// Formatters of the Advanced SIMD data-processing and crypto rows of table B.
#include <cinttypes>
#include <cstring>

#include "arm_opcode/arm_disasm.h"
#include "arm_opcode/arm_format_fields.h"

namespace {

using armfmt::Bit;
using armfmt::ReadNumber;

// Register operand fields: d, n, m.
void RegField(char which, int& lo, int& hi, int& x) {
    if (which == 'd') { lo = 12; hi = 15; x = 22; }
    else if (which == 'n') { lo = 16; hi = 19; x = 7; }
    else { lo = 0; hi = 3; x = 5; }
}

}  // namespace

// Operand codes: %i, %I, %c condition in an IT block (%I also unpredictable),
// decoder condition; %V, %D, %Q with d, n or m: register by Q, D or Q form;
// %S scalar; %M modified immediate; %L table list; %m, %r lo.hi; immediate,
// right shift; %w then 1, 2 or 3 (8, 16, 32 << size), lo.hi; and a range
// digit: element width; %? bit; then two texts ended by '|': by that bit;
// %P, %A, %B multiple, single-lane, all-lanes load/store lists.
void Arm_DisASM::NeonTemplate(const char* p) {
    while (*p) {
        if (*p != '%') {
            const char* start = p;
            while (*p && *p != '%') ++p;
            m_text.append(start, static_cast<size_t>(p - start));
            continue;
        }
        const char code = p[1];
        p += 2;
        int lo, hi, x;
        switch (code) {
        case 'i': pCondInIT(); break;
        case 'I': pCondInITUnpred(); break;
        case 'c': pCond(); break;
        case 'V': RegField(*p++, lo, hi, x); pNeonDQReg(lo, hi, x); break;
        case 'D': RegField(*p++, lo, hi, x); pNeonDReg(lo, hi, x); break;
        case 'Q': RegField(*p++, lo, hi, x); pNeonQReg(lo, hi, x); break;
        case 'S': pNeonScalar(); break;
        case 'M': NeonModImm(); break;
        case 'L': pNeonDRegRange(); break;
        case 'm': lo = ReadNumber(p); pImmDec(lo, ReadNumber(p)); break;
        case 'r': lo = ReadNumber(p); pShiftRightImm(lo, ReadNumber(p)); break;
        case 'w': {
            const char base = *p++;
            lo = ReadNumber(p);
            hi = ReadNumber(p);
            const char range = *p++;
            if (base == '1') pNeonSize8(lo, hi, range);
            else if (base == '2') pNeonSize16(lo, hi, range);
            else pNeonSize32(lo, hi, range);
            break;
        }
        case '?': {
            const bool set = Bit(m_insn, ReadNumber(p));
            const char* first = p;
            while (*p && *p != '|') ++p;
            const char* second = *p ? p + 1 : p;
            const char* end = second;
            while (*end && *end != '|') ++end;
            if (set)
                m_text.append(first, static_cast<size_t>(p - first));
            else
                m_text.append(second, static_cast<size_t>(end - second));
            p = *end ? end + 1 : end;
            break;
        }
        case 'P': pNeonLdStMulti(); break;
        case 'A': pNeonLdStLane(); break;
        case 'B': pNeonLdStAllLanes(); break;
        default: m_text += code; break;
        }
    }
}

void Arm_DisASM::NeonModImm() { pNeonModImm(); }

// vcvt between floating point and integer: the types by bits 7-8.
void Arm_DisASM::NeonE17() {
    static const char* const kFirst[4] = {".f", ".f", ".s", ".u"};
    static const char* const kSecond[4] = {".s", ".u", ".f", ".f"};
    const uint32_t t = (m_insn >> 7) & 3;
    pCond();
    Add(kFirst[t]);
    pNeonSize8(18, 19, 'a');
    Add(kSecond[t]);
    pNeonSize8(18, 19, 'a');
    NeonTemplate("\t%Vd, %Vm");
}

// vcvt with directed rounding: the letter by bits 8-9.
void Arm_DisASM::NeonE18() {
    static const char* const kLetter[4] = {"a", "n", "p", "m"};
    Add(kLetter[(m_insn >> 8) & 3]);
    pCondInITUnpred();
    Add(Bit(m_insn, 7) ? ".u" : ".s");
    NeonTemplate("32.f32\t%Vd, %Vm");
}

// vrint: the letter by bits 7-9; 4 and 6 are reserved.
void Arm_DisASM::NeonE19() {
    static const char* const kLetter[8] = {"n", "x", "a", "z", "?", "m", "?", "p"};
    Add(kLetter[(m_insn >> 7) & 7]);
    pCondInITUnpred();
    NeonTemplate(".f32\t%Vd, %Vm");
}

// vcvt between floating point and fixed point: the types by U and op.
void Arm_DisASM::NeonF11() {
    static const char* const kTypes[4] = {".f32.s32\t", ".f32.u32\t", ".s32.f32\t", ".u32.f32\t"};
    pCondInIT();
    Add(kTypes[Bit(m_insn, 8) * 2 + Bit(m_insn, 24)]);
    NeonTemplate("%Vd, %Vm, #%r16.20;");
}

void Arm_DisASM::neon_vext_H2() { NeonLine("vext", "%i.8\t%Vd, %Vn, %Vm, #%m8.11;"); }
void Arm_DisASM::neon_vdup_H1_32() { NeonLine("vdup", "%i.32\t%Vd, %Dm[%m19.19;]"); }
void Arm_DisASM::neon_vdup_H1_16() { NeonLine("vdup", "%i.16\t%Vd, %Dm[%m18.19;]"); }
void Arm_DisASM::neon_vdup_H1_8() { NeonLine("vdup", "%i.8\t%Vd, %Dm[%m17.19;]"); }
void Arm_DisASM::neon_vtbl_H3() { NeonLine("vtbl", "%i.8\t%Dd, %L, %Dm"); }
void Arm_DisASM::neon_vtbx_H3() { NeonLine("vtbx", "%i.8\t%Dd, %L, %Dm"); }
void Arm_DisASM::neon_vcvt_E15() { NeonLine("vcvt", "%i.f16.f32\t%Dd, %Qm"); }
void Arm_DisASM::neon_vcvt_E16() { NeonLine("vcvt", "%i.f32.f16\t%Qd, %Dm"); }
void Arm_DisASM::neon_vfma_B4() { NeonLine("vfma", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vfms_B4() { NeonLine("vfms", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vrint_E19() { Mnemonic("vrint"); NeonE19(); }
void Arm_DisASM::neon_vcvt_E18() { Mnemonic("vcvt"); NeonE18(); }
void Arm_DisASM::neon_aese_A1() { NeonLine("aese", "%I.8\t%Qd, %Qm"); }
void Arm_DisASM::neon_aesd_A1() { NeonLine("aesd", "%I.8\t%Qd, %Qm"); }
void Arm_DisASM::neon_aesmc_A1() { NeonLine("aesmc", "%I.8\t%Qd, %Qm"); }
void Arm_DisASM::neon_aesimc_A1() { NeonLine("aesimc", "%I.8\t%Qd, %Qm"); }
void Arm_DisASM::neon_sha1h_A3() { NeonLine("sha1h", "%I.32\t%Qd, %Qm"); }
void Arm_DisASM::neon_sha1su1_A3() { NeonLine("sha1su1", "%I.32\t%Qd, %Qm"); }
void Arm_DisASM::neon_sha256su0_A3() { NeonLine("sha256su0", "%I.32\t%Qd, %Qm"); }
void Arm_DisASM::neon_vmovl_F10_8() { NeonLine("vmovl", "%i%?24;.u|.s|8\t%Qd, %Dm"); }
void Arm_DisASM::neon_vmovl_F10_16() { NeonLine("vmovl", "%i%?24;.u|.s|16\t%Qd, %Dm"); }
void Arm_DisASM::neon_vmovl_F10_32() { NeonLine("vmovl", "%i%?24;.u|.s|32\t%Qd, %Dm"); }
void Arm_DisASM::neon_vcnt_E7() { NeonLine("vcnt", "%i.8\t%Vd, %Vm"); }
void Arm_DisASM::neon_vmvn_E8() { NeonLine("vmvn", "%i\t%Vd, %Vm"); }
void Arm_DisASM::neon_vswp_E8() { NeonLine("vswp", "%i\t%Vd, %Vm"); }
void Arm_DisASM::neon_vmovn_E11() { NeonLine("vmovn", "%i.i%w218.19;2\t%Dd, %Qm"); }
void Arm_DisASM::neon_vqmovun_E12() { NeonLine("vqmovun", "%i.s%w218.19;2\t%Dd, %Qm"); }
void Arm_DisASM::neon_vqmovn_E12() { NeonLine("vqmovn", "%i.s%w218.19;2\t%Dd, %Qm"); }
void Arm_DisASM::neon_vqmovn_E13() { NeonLine("vqmovn", "%i.u%w218.19;2\t%Dd, %Qm"); }
void Arm_DisASM::neon_vshll_E14() { NeonLine("vshll", "%i.i%w118.19;2\t%Qd, %Dm, #%w118.19;2"); }
void Arm_DisASM::neon_vrecpe_E10() { NeonLine("vrecpe", "%i%?8;.f|.u|%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vrsqrte_E10() { NeonLine("vrsqrte", "%i%?8;.f|.u|%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vrev64_E9() { NeonLine("vrev64", "%i.%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vrev32_E9() { NeonLine("vrev32", "%i.%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vrev16_E9() { NeonLine("vrev16", "%i.%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vcls_E5() { NeonLine("vcls", "%i.s%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vclz_E6() { NeonLine("vclz", "%i.i%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vqabs_E5() { NeonLine("vqabs", "%i.s%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vqneg_E5() { NeonLine("vqneg", "%i.s%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vtrn_E9() { NeonLine("vtrn", "%i.%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vuzp_E9() { NeonLine("vuzp", "%i.%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vzip_E9() { NeonLine("vzip", "%i.%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vcgt_E3() { NeonLine("vcgt", "%i%?10;.f|.s|%w118.19;2\t%Vd, %Vm, #0"); }
void Arm_DisASM::neon_vcge_E3() { NeonLine("vcge", "%i%?10;.f|.s|%w118.19;2\t%Vd, %Vm, #0"); }
void Arm_DisASM::neon_vceq_E4() { NeonLine("vceq", "%i%?10;.f|.i|%w118.19;2\t%Vd, %Vm, #0"); }
void Arm_DisASM::neon_vcle_E3() { NeonLine("vcle", "%i%?10;.f|.s|%w118.19;2\t%Vd, %Vm, #0"); }
void Arm_DisASM::neon_vclt_E3() { NeonLine("vclt", "%i%?10;.f|.s|%w118.19;2\t%Vd, %Vm, #0"); }
void Arm_DisASM::neon_vabs_E2() { NeonLine("vabs", "%i%?10;.f|.s|%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vneg_E2() { NeonLine("vneg", "%i%?10;.f|.s|%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vpaddl_E1() { NeonLine("vpaddl", "%i%?7;.u|.s|%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vpadal_E1() { NeonLine("vpadal", "%i%?7;.u|.s|%w118.19;2\t%Vd, %Vm"); }
void Arm_DisASM::neon_vcvt_E17() { Mnemonic("vcvt"); NeonE17(); }
void Arm_DisASM::neon_sha1c_A2() { NeonLine("sha1c", "%I.32\t%Qd, %Qn, %Qm"); }
void Arm_DisASM::neon_sha1p_A2() { NeonLine("sha1p", "%I.32\t%Qd, %Qn, %Qm"); }
void Arm_DisASM::neon_sha1m_A2() { NeonLine("sha1m", "%I.32\t%Qd, %Qn, %Qm"); }
void Arm_DisASM::neon_sha1su0_A2() { NeonLine("sha1su0", "%I.32\t%Qd, %Qn, %Qm"); }
void Arm_DisASM::neon_sha256h_A2() { NeonLine("sha256h", "%I.32\t%Qd, %Qn, %Qm"); }
void Arm_DisASM::neon_sha256h2_A2() { NeonLine("sha256h2", "%I.32\t%Qd, %Qn, %Qm"); }
void Arm_DisASM::neon_sha256su1_A2() { NeonLine("sha256su1", "%I.32\t%Qd, %Qn, %Qm"); }
void Arm_DisASM::neon_vmaxnm_B5() { NeonLine("vmaxnm", "%I.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vminnm_B5() { NeonLine("vminnm", "%I.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vand_B9() { NeonLine("vand", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vbic_B9() { NeonLine("vbic", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vorr_B9() { NeonLine("vorr", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vorn_B9() { NeonLine("vorn", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_veor_B9() { NeonLine("veor", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vbsl_B9() { NeonLine("vbsl", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vbit_B9() { NeonLine("vbit", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vbif_B9() { NeonLine("vbif", "%i\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vadd_B4() { NeonLine("vadd", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmla_B4() { NeonLine("vmla", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vceq_B4() { NeonLine("vceq", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmax_B4() { NeonLine("vmax", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vrecps_B4() { NeonLine("vrecps", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vsub_B4() { NeonLine("vsub", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmls_B4() { NeonLine("vmls", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmin_B4() { NeonLine("vmin", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vrsqrts_B4() { NeonLine("vrsqrts", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vpadd_B4() { NeonLine("vpadd", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmul_B4() { NeonLine("vmul", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vcge_B4() { NeonLine("vcge", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vacge_B4() { NeonLine("vacge", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vpmax_B4() { NeonLine("vpmax", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vabd_B4() { NeonLine("vabd", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vcgt_B4() { NeonLine("vcgt", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vacgt_B4() { NeonLine("vacgt", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vpmin_B4() { NeonLine("vpmin", "%i.f%w320.20;0\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vadd_B7() { NeonLine("vadd", "%i.i%w120.21;3\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vtst_B8() { NeonLine("vtst", "%i.%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmla_B6() { NeonLine("vmla", "%i.i%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vqdmulh_B10() { NeonLine("vqdmulh", "%i.s%w120.21;6\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vpadd_B6() { NeonLine("vpadd", "%i.i%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vsub_B7() { NeonLine("vsub", "%i.i%w120.21;3\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vceq_B6() { NeonLine("vceq", "%i.i%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmls_B6() { NeonLine("vmls", "%i.i%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vqrdmulh_B10() { NeonLine("vqrdmulh", "%i.s%w120.21;6\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vhadd_B1() { NeonLine("vhadd", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vqadd_B2() { NeonLine("vqadd", "%i%?24;.u|.s|%w120.21;3\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vrhadd_B1() { NeonLine("vrhadd", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vhsub_B1() { NeonLine("vhsub", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vqsub_B2() { NeonLine("vqsub", "%i%?24;.u|.s|%w120.21;3\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vcgt_B1() { NeonLine("vcgt", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vcge_B1() { NeonLine("vcge", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vshl_B3() { NeonLine("vshl", "%i%?24;.u|.s|%w120.21;3\t%Vd, %Vm, %Vn"); }
void Arm_DisASM::neon_vqshl_B3() { NeonLine("vqshl", "%i%?24;.u|.s|%w120.21;3\t%Vd, %Vm, %Vn"); }
void Arm_DisASM::neon_vrshl_B3() { NeonLine("vrshl", "%i%?24;.u|.s|%w120.21;3\t%Vd, %Vm, %Vn"); }
void Arm_DisASM::neon_vqrshl_B3() { NeonLine("vqrshl", "%i%?24;.u|.s|%w120.21;3\t%Vd, %Vm, %Vn"); }
void Arm_DisASM::neon_vmax_B1() { NeonLine("vmax", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmin_B1() { NeonLine("vmin", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vabd_B1() { NeonLine("vabd", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vaba_B1() { NeonLine("vaba", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmul_B11() { NeonLine("vmul", "%i%?24;.p|.i|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vpmax_B1() { NeonLine("vpmax", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vpmin_B1() { NeonLine("vpmin", "%i%?24;.u|.s|%w120.21;2\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vqrdmlah_B10() { NeonLine("vqrdmlah", "%i.s%w120.21;6\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vqrdmlsh_B10() { NeonLine("vqrdmlsh", "%i.s%w120.21;6\t%Vd, %Vn, %Vm"); }
void Arm_DisASM::neon_vmov_G1_i8() { NeonLine("vmov", "%i.i8\t%Vd, %M"); }
void Arm_DisASM::neon_vmov_G1_i64() { NeonLine("vmov", "%i.i64\t%Vd, %M"); }
void Arm_DisASM::neon_vmov_G1_f32() { NeonLine("vmov", "%i.f32\t%Vd, %M"); }
void Arm_DisASM::neon_vmov_G1_i16() { NeonLine("vmov", "%i.i16\t%Vd, %M"); }
void Arm_DisASM::neon_vmvn_G1_i16() { NeonLine("vmvn", "%i.i16\t%Vd, %M"); }
void Arm_DisASM::neon_vorr_G1_i16() { NeonLine("vorr", "%i.i16\t%Vd, %M"); }
void Arm_DisASM::neon_vbic_G1_i16() { NeonLine("vbic", "%i.i16\t%Vd, %M"); }
void Arm_DisASM::neon_vmov_G1_i32() { NeonLine("vmov", "%i.i32\t%Vd, %M"); }
void Arm_DisASM::neon_vmvn_G1_i32() { NeonLine("vmvn", "%i.i32\t%Vd, %M"); }
void Arm_DisASM::neon_vorr_G1_i32() { NeonLine("vorr", "%i.i32\t%Vd, %M"); }
void Arm_DisASM::neon_vbic_G1_i32() { NeonLine("vbic", "%i.i32\t%Vd, %M"); }
void Arm_DisASM::neon_vshrn_F6_16() { NeonLine("vshrn", "%i.i16\t%Dd, %Qm, #%r16.18;"); }
void Arm_DisASM::neon_vrshrn_F6_16() { NeonLine("vrshrn", "%i.i16\t%Dd, %Qm, #%r16.18;"); }
void Arm_DisASM::neon_vqshrun_F7_16() { NeonLine("vqshrun", "%i.s16\t%Dd, %Qm, #%r16.18;"); }
void Arm_DisASM::neon_vqrshrun_F7_16() { NeonLine("vqrshrun", "%i.s16\t%Dd, %Qm, #%r16.18;"); }
void Arm_DisASM::neon_vqshrn_F8_16() { NeonLine("vqshrn", "%i%?24;.u16\t|.s16\t|%Dd, %Qm, #%r16.18;"); }
void Arm_DisASM::neon_vqrshrn_F8_16() { NeonLine("vqrshrn", "%i%?24;.u16\t|.s16\t|%Dd, %Qm, #%r16.18;"); }
void Arm_DisASM::neon_vshll_F9_8() { NeonLine("vshll", "%i%?24;.u8\t|.s8\t|%Qd, %Dm, #%m16.18;"); }
void Arm_DisASM::neon_vshrn_F6_32() { NeonLine("vshrn", "%i.i32\t%Dd, %Qm, #%r16.19;"); }
void Arm_DisASM::neon_vrshrn_F6_32() { NeonLine("vrshrn", "%i.i32\t%Dd, %Qm, #%r16.19;"); }
void Arm_DisASM::neon_vshl_F2_8() { NeonLine("vshl", "%i%?24;.u8\t|.s8\t|%Vd, %Vm, #%m16.18;"); }
void Arm_DisASM::neon_vsri_F5_8() { NeonLine("vsri", "%i.8\t%Vd, %Vm, #%r16.18;"); }
void Arm_DisASM::neon_vsli_F4_8() { NeonLine("vsli", "%i.8\t%Vd, %Vm, #%m16.18;"); }
void Arm_DisASM::neon_vqshlu_F3_8() { NeonLine("vqshlu", "%i.s8\t%Vd, %Vm, #%m16.18;"); }
void Arm_DisASM::neon_vqshrun_F7_32() { NeonLine("vqshrun", "%i.s32\t%Dd, %Qm, #%r16.19;"); }
void Arm_DisASM::neon_vqrshrun_F7_32() { NeonLine("vqrshrun", "%i.s32\t%Dd, %Qm, #%r16.19;"); }
void Arm_DisASM::neon_vqshrn_F8_32() { NeonLine("vqshrn", "%i%?24;.u32\t|.s32\t|%Dd, %Qm, #%r16.19;"); }
void Arm_DisASM::neon_vqrshrn_F8_32() { NeonLine("vqrshrn", "%i%?24;.u32\t|.s32\t|%Dd, %Qm, #%r16.19;"); }
void Arm_DisASM::neon_vshll_F9_16() { NeonLine("vshll", "%i%?24;.u16\t|.s16\t|%Qd, %Dm, #%m16.19;"); }
void Arm_DisASM::neon_vshr_F1_8() { NeonLine("vshr", "%i%?24;.u8\t|.s8\t|%Vd, %Vm, #%r16.18;"); }
void Arm_DisASM::neon_vsra_F1_8() { NeonLine("vsra", "%i%?24;.u8\t|.s8\t|%Vd, %Vm, #%r16.18;"); }
void Arm_DisASM::neon_vrshr_F1_8() { NeonLine("vrshr", "%i%?24;.u8\t|.s8\t|%Vd, %Vm, #%r16.18;"); }
void Arm_DisASM::neon_vrsra_F1_8() { NeonLine("vrsra", "%i%?24;.u8\t|.s8\t|%Vd, %Vm, #%r16.18;"); }
void Arm_DisASM::neon_vqshl_F2_8() { NeonLine("vqshl", "%i%?24;.u8\t|.s8\t|%Vd, %Vm, #%m16.18;"); }
void Arm_DisASM::neon_vshrn_F6_64() { NeonLine("vshrn", "%i.i64\t%Dd, %Qm, #%r16.20;"); }
void Arm_DisASM::neon_vrshrn_F6_64() { NeonLine("vrshrn", "%i.i64\t%Dd, %Qm, #%r16.20;"); }
void Arm_DisASM::neon_vshl_F2_16() { NeonLine("vshl", "%i%?24;.u16\t|.s16\t|%Vd, %Vm, #%m16.19;"); }
void Arm_DisASM::neon_vsri_F5_16() { NeonLine("vsri", "%i.16\t%Vd, %Vm, #%r16.19;"); }
void Arm_DisASM::neon_vsli_F4_16() { NeonLine("vsli", "%i.16\t%Vd, %Vm, #%m16.19;"); }
void Arm_DisASM::neon_vqshlu_F3_16() { NeonLine("vqshlu", "%i.s16\t%Vd, %Vm, #%m16.19;"); }
void Arm_DisASM::neon_vshll_F9_32() { NeonLine("vshll", "%i%?24;.u32\t|.s32\t|%Qd, %Dm, #%m16.20;"); }
void Arm_DisASM::neon_vshr_F1_16() { NeonLine("vshr", "%i%?24;.u16\t|.s16\t|%Vd, %Vm, #%r16.19;"); }
void Arm_DisASM::neon_vsra_F1_16() { NeonLine("vsra", "%i%?24;.u16\t|.s16\t|%Vd, %Vm, #%r16.19;"); }
void Arm_DisASM::neon_vrshr_F1_16() { NeonLine("vrshr", "%i%?24;.u16\t|.s16\t|%Vd, %Vm, #%r16.19;"); }
void Arm_DisASM::neon_vrsra_F1_16() { NeonLine("vrsra", "%i%?24;.u16\t|.s16\t|%Vd, %Vm, #%r16.19;"); }
void Arm_DisASM::neon_vqshl_F2_16() { NeonLine("vqshl", "%i%?24;.u16\t|.s16\t|%Vd, %Vm, #%m16.19;"); }
void Arm_DisASM::neon_vqshrun_F7_64() { NeonLine("vqshrun", "%i.s64\t%Dd, %Qm, #%r16.20;"); }
void Arm_DisASM::neon_vqrshrun_F7_64() { NeonLine("vqrshrun", "%i.s64\t%Dd, %Qm, #%r16.20;"); }
void Arm_DisASM::neon_vqshrn_F8_64() { NeonLine("vqshrn", "%i%?24;.u64\t|.s64\t|%Dd, %Qm, #%r16.20;"); }
void Arm_DisASM::neon_vqrshrn_F8_64() { NeonLine("vqrshrn", "%i%?24;.u64\t|.s64\t|%Dd, %Qm, #%r16.20;"); }
void Arm_DisASM::neon_vshl_F2_32() { NeonLine("vshl", "%i%?24;.u32\t|.s32\t|%Vd, %Vm, #%m16.20;"); }
void Arm_DisASM::neon_vsri_F5_32() { NeonLine("vsri", "%i.32\t%Vd, %Vm, #%r16.20;"); }
void Arm_DisASM::neon_vsli_F4_32() { NeonLine("vsli", "%i.32\t%Vd, %Vm, #%m16.20;"); }
void Arm_DisASM::neon_vshr_F1_32() { NeonLine("vshr", "%i%?24;.u32\t|.s32\t|%Vd, %Vm, #%r16.20;"); }
void Arm_DisASM::neon_vqshlu_F3_32() { NeonLine("vqshlu", "%i.s32\t%Vd, %Vm, #%m16.20;"); }
void Arm_DisASM::neon_vsra_F1_32() { NeonLine("vsra", "%i%?24;.u32\t|.s32\t|%Vd, %Vm, #%r16.20;"); }
void Arm_DisASM::neon_vrshr_F1_32() { NeonLine("vrshr", "%i%?24;.u32\t|.s32\t|%Vd, %Vm, #%r16.20;"); }
void Arm_DisASM::neon_vrsra_F1_32() { NeonLine("vrsra", "%i%?24;.u32\t|.s32\t|%Vd, %Vm, #%r16.20;"); }
void Arm_DisASM::neon_vqshl_F2_32() { NeonLine("vqshl", "%i%?24;.u32\t|.s32\t|%Vd, %Vm, #%m16.20;"); }
void Arm_DisASM::neon_vshl_F2_64() { NeonLine("vshl", "%i%?24;.u64\t|.s64\t|%Vd, %Vm, #%m16.21;"); }
void Arm_DisASM::neon_vsri_F5_64() { NeonLine("vsri", "%i.64\t%Vd, %Vm, #%r16.21;"); }
void Arm_DisASM::neon_vsli_F4_64() { NeonLine("vsli", "%i.64\t%Vd, %Vm, #%m16.21;"); }
void Arm_DisASM::neon_vqshlu_F3_64() { NeonLine("vqshlu", "%i.s64\t%Vd, %Vm, #%m16.21;"); }
void Arm_DisASM::neon_vshr_F1_64() { NeonLine("vshr", "%i%?24;.u64\t|.s64\t|%Vd, %Vm, #%r16.21;"); }
void Arm_DisASM::neon_vsra_F1_64() { NeonLine("vsra", "%i%?24;.u64\t|.s64\t|%Vd, %Vm, #%r16.21;"); }
void Arm_DisASM::neon_vrshr_F1_64() { NeonLine("vrshr", "%i%?24;.u64\t|.s64\t|%Vd, %Vm, #%r16.21;"); }
void Arm_DisASM::neon_vrsra_F1_64() { NeonLine("vrsra", "%i%?24;.u64\t|.s64\t|%Vd, %Vm, #%r16.21;"); }
void Arm_DisASM::neon_vqshl_F2_64() { NeonLine("vqshl", "%i%?24;.u64\t|.s64\t|%Vd, %Vm, #%m16.21;"); }
void Arm_DisASM::neon_vcvt_F11() { Mnemonic("vcvt"); NeonF11(); }
void Arm_DisASM::neon_vmull_C6() { NeonLine("vmull", "%i.p64\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vmull_C5() { NeonLine("vmull", "%i.p%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vaddhn_C3() { NeonLine("vaddhn", "%i.i%w220.21;2\t%Dd, %Qn, %Qm"); }
void Arm_DisASM::neon_vsubhn_C3() { NeonLine("vsubhn", "%i.i%w220.21;2\t%Dd, %Qn, %Qm"); }
void Arm_DisASM::neon_vqdmlal_C4() { NeonLine("vqdmlal", "%i.s%w120.21;6\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vqdmlsl_C4() { NeonLine("vqdmlsl", "%i.s%w120.21;6\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vqdmull_C4() { NeonLine("vqdmull", "%i.s%w120.21;6\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vraddhn_C3() { NeonLine("vraddhn", "%i.i%w220.21;2\t%Dd, %Qn, %Qm"); }
void Arm_DisASM::neon_vrsubhn_C3() { NeonLine("vrsubhn", "%i.i%w220.21;2\t%Dd, %Qn, %Qm"); }
void Arm_DisASM::neon_vaddl_C1() { NeonLine("vaddl", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vaddw_C2() { NeonLine("vaddw", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Qn, %Dm"); }
void Arm_DisASM::neon_vsubl_C1() { NeonLine("vsubl", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vsubw_C2() { NeonLine("vsubw", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Qn, %Dm"); }
void Arm_DisASM::neon_vabal_C1() { NeonLine("vabal", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vabdl_C1() { NeonLine("vabdl", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vmlal_C1() { NeonLine("vmlal", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vmlsl_C1() { NeonLine("vmlsl", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vmull_C1() { NeonLine("vmull", "%i%?24;.u|.s|%w120.21;2\t%Qd, %Dn, %Dm"); }
void Arm_DisASM::neon_vmla_D3() { NeonLine("vmla", "%i.i%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vmla_D5() { NeonLine("vmla", "%i.f%w120.21;a\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vqdmlal_D2() { NeonLine("vqdmlal", "%i.s%w120.21;6\t%Qd, %Dn, %S"); }
void Arm_DisASM::neon_vmls_D3() { NeonLine("vmls", "%i.i%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vmls_D6() { NeonLine("vmls", "%i.f%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vqdmlsl_D2() { NeonLine("vqdmlsl", "%i.s%w120.21;6\t%Qd, %Dn, %S"); }
void Arm_DisASM::neon_vmul_D3() { NeonLine("vmul", "%i.i%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vmul_D5() { NeonLine("vmul", "%i.f%w120.21;a\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vqdmull_D2() { NeonLine("vqdmull", "%i.s%w120.21;6\t%Qd, %Dn, %S"); }
void Arm_DisASM::neon_vqdmulh_D8() { NeonLine("vqdmulh", "%i.s%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vqrdmulh_D8() { NeonLine("vqrdmulh", "%i.s%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vmla_D4() { NeonLine("vmla", "%i.i%w120.21;6\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vmla_D7() { NeonLine("vmla", "%i.f%w120.21;a\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vmls_D4() { NeonLine("vmls", "%i.i%w120.21;6\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vmls_D7() { NeonLine("vmls", "%i.f%w120.21;a\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vmul_D4() { NeonLine("vmul", "%i.i%w120.21;6\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vmul_D7() { NeonLine("vmul", "%i.f%w120.21;a\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vqdmulh_D9() { NeonLine("vqdmulh", "%i.s%w120.21;6\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vqrdmulh_D9() { NeonLine("vqrdmulh", "%i.s%w120.21;6\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vmlal_D1() { NeonLine("vmlal", "%i%?24;.u|.s|%w120.21;6\t%Qd, %Dn, %S"); }
void Arm_DisASM::neon_vmlsl_D1() { NeonLine("vmlsl", "%i%?24;.u|.s|%w120.21;6\t%Qd, %Dn, %S"); }
void Arm_DisASM::neon_vmull_D1() { NeonLine("vmull", "%i%?24;.u|.s|%w120.21;6\t%Qd, %Dn, %S"); }
void Arm_DisASM::neon_vqrdmlah_D8() { NeonLine("vqrdmlah", "%i.s%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vqrdmlsh_D8() { NeonLine("vqrdmlsh", "%i.s%w120.21;6\t%Dd, %Dn, %S"); }
void Arm_DisASM::neon_vqrdmlah_D9() { NeonLine("vqrdmlah", "%i.s%w120.21;6\t%Qd, %Qn, %S"); }
void Arm_DisASM::neon_vqrdmlsh_D9() { NeonLine("vqrdmlsh", "%i.s%w120.21;6\t%Qd, %Qn, %S"); }
