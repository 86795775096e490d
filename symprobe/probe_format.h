// Symprobe's printf: the wide dialect ("%S" an 8-bit text, "%s"/"%lS" a
// UTF-16 text) and the 8-bit dialect ("%s" an 8-bit text), written as UTF-8
// through one buffered writer on standard output.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct ProbeArg {
    enum Kind { I32, U32, I64, U64, F64, STR8, STR16 } kind;
    union {
        int64_t i;
        uint64_t u;
        double f;
        const char* s8;
        const char16_t* s16;
    };
    ProbeArg(int v) : kind(I32), i(v) {}
    ProbeArg(unsigned v) : kind(U32), u(v) {}
    ProbeArg(long v) : kind(I64), i(v) {}
    ProbeArg(long long v) : kind(I64), i(v) {}
    ProbeArg(unsigned long v) : kind(U64), u(v) {}
    ProbeArg(unsigned long long v) : kind(U64), u(v) {}
    ProbeArg(double v) : kind(F64), f(v) {}
    ProbeArg(const char* v) : kind(STR8), s8(v) {}
    ProbeArg(const std::string& v) : kind(STR8), s8(v.c_str()) {}
    ProbeArg(const char16_t* v) : kind(STR16), s16(v) {}
    ProbeArg(const std::u16string& v) : kind(STR16), s16(v.c_str()) {}
    // Kinds that printf would widen silently are refused at compile time.
    ProbeArg(bool) = delete;
    ProbeArg(char) = delete;
    ProbeArg(std::nullptr_t) = delete;
};

enum class ProbeDialect { Wide, Narrow };

// The formatted text. A conversion whose argument does not agree with it, a
// missing argument or an unknown conversion throws std::invalid_argument.
std::string FormatProbe(ProbeDialect dialect, std::string_view format, std::initializer_list<ProbeArg> args);

// The writer every line of the program goes through.
void ProbeWrite(std::string_view text);
void ProbeFlush();
// Tests: collect the output in a text instead of standard output (null: stdout).
void ProbeCaptureOutput(std::string* sink);

// Wide-format line.
template <class... A>
void Out(std::string_view format, const A&... args) {
    ProbeWrite(FormatProbe(ProbeDialect::Wide, format, {ProbeArg(args)...}));
}
// 8-bit-format line (usage, version, trace level, demangler test).
template <class... A>
void OutA(std::string_view format, const A&... args) {
    ProbeWrite(FormatProbe(ProbeDialect::Narrow, format, {ProbeArg(args)...}));
}
