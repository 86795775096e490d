#include "probe_options.h"

#include <cstring>
#include <string_view>

#include "mpu.h"
#include "platform/codepage.h"
#include "probe_format.h"
#include "zp_elf_dwarf.h"

#ifndef SYMPROBE_VERSION
#define SYMPROBE_VERSION ""
#endif

namespace {

constexpr std::string_view kLetters = "pSlfvsyLguxatrincmbdHCFTRQUzDXKejNGEJIABOMPVYkhwqo";

const char kShortUsage[] = "Usage: Symprobe [-org <objectFile1>] [options] <objectfile>\n";

// 71 lines; the indentation belongs to the text.
const char kFullUsage[] =
    "Usage: Symprobe [-org <objectFile1>] [options] <objectfile>\n"
    " \tOptions are:\n"
    " \t-h: Print hexadecimal instead of string for Attr/Name/Type ID \n"
    " \t-I: Print ID \n"
    " \t-A: Print Addr. (Hide only for -pD) \n"
    " \t-S: Print Size \n"
    " \t-D: Print DECL(DEClaration Line) using GetDDECL \n"
    " \t-d: Print DECL using GetDDefSrcLine \n"
    " \t-l: use Labels to CompareDisASM test \n"
    " \t-F: Print SrcId/IncId belonging to \n"
    " \t-G <source dir path>: GrepFile State Test \n"
    " \t-O <objfile dir path>: opcode Function Check \n"
    " \t-p<One letter below>: Print results of the following function.\n"
    " \t   p:GetNProgramInf S:GetNSections\n"
    " \t   l:GetNLabels     f:GetNFunctions         v:GetNVariables\n"
    " \t   u:GetNFunctionsNameIdUnique x:GetNVariablesNameIdUnique\n"
    " \t   s:GetDSources y:GetDSymbolsInSource z:GetDSymbolsInSourceNameIdUnique\n"
    " \t   a:GetDVariablesInFunction      t:GetDParamtersTypesOfFunction\n"
    " \t   g:GetDRangesOfSource           r:GetIRangesOfFunction\n"
    " \t   i:GetDIncfiles   n:GetDIncfilesInSrc\n"
    " \t   c:GetDClasses    m:GetDMembers e:GetDVariableMembers\n"
    " \t   b:GetDBaseClasses d:GetDDerivedClasses\n"
    " \t   H:GetDClassRelationInf         P:CompareDisASM(org)\n"
    " \t   Y:GetParentNodeId\n"
    " \t    -- for Program Display View --\n"
    " \t   V:GetNVeneerFunctions\n"
    "    \t    -- for Program Display View --\n"
    " \t   M:GetDSrcNameFromFileName(file)       L:GetDLinesOfSource\n"
    " \t   E:GetDSrcName(0x|sym)  I:GetDSrcInfo  j:GetDLine(0x|sym [range])\n"
    " \t   A:GetDAddress(line)                   B:GetDAddrsOfFileLine(line)\n"
    " \t   N:GetNSymName(0x|sym [range])         J:GetDStrOfLocInFunc(0x|line)\n"
    " \t   G:GetNSymbolNode(0x|sym [range])      O:GetDSymNode(sym)\n"
    " \t   D:DisAssembleForFunc                  X:DisAssemble(0x)\n"
    " \t    -- for function-call view --\n"
    " \t   C:GetNCallInf           K:GetNKind(Without -pC option, another test)\n"
    " \t   F:GetCFunctionsBeCalled T:GetCFunctionsToCall\n"
    " \t   R:GetCVariablesBeUsedInFunction \n"
    " \t   U:GetCFunctionsUsesTheVariable \n"
    " \t   Q:GetCNodesRelatedToFunctions \n"
    " \t    -- for C# Event Handler View --\n"
    " \t   k:GetNEventInstances    h:GetNEventHandlers\n"
    " \t   w:GetEvents  q:GetNCallerForEvent  o:GetFieldForEventInstances\n"
    "     -dispRefSym: display C# RefSymbol\n"
    "     -dispPropertyAcc: display C# PropertyAccesor\n"
    "     -dispEventAcc: display C# EventAccesor\n"
    "     -0x<hexdecimal value>: address with -pE|G|j|J|N options\n"
    "     -file <filePathName>: filename for -pM option \n"
    "     -line <lineNo:fileName> : Specify source line with -pA|B|J options\n"
    "     -sym <[fileName:::[funcName:::]]symName> : with -pE|G|j|N options\n"
    "     -range: Search that includes addresses as ranges with -pE|G|L options.\n"
    "     -dmystksz<hexdecimal value>: change dummy stack size for GetNCallInf.\n"
    "     -tagged: change output from GetDLinesOfSource to the tagged layout. \n"
    "     -gnu: change register name and dcd keywords in DisASM to objdump like. \n"
    "     -gnu2: Same as -gnu except register set becomes a1-a4,v1-v8  \n"
    "     -adr_order: sort Labels|Functions|Variables Ary by address order. \n"
    "     -Parent: display parent uId for m_uId2 Callinf .\n"
    "     -analyzeLabel: Even if there is debugging information, analyze labels.\n"
    "     -changeAnalyzeLabel: Re-acquire by changing analysis target.\n"
    "     -fromProgTbl: disASM for Comparison.\n"
    "     -delPreFix: Delete FLength characters.\n"
    "     -compNumber: compare Number at CompareDisASM.\n"
    "     -compSymRel: compare Symnol Relation at CompareDisASM.\n"
    "     -cmp_fromelf: Format to compare with fromelf's disASM.\n"
    "     -notChangeCase: get path name before character case change.\n"
    "     -org <Original_ELFfile> : For comparison of two files. \n"
    "     -rel: allow analysys of relocatable files\n"
    "     -maskTime : print 0.0 for time \n"
    "     -t<level> : trace\n"
    "     -macro : output macro information to standard out\n"
    "     -macroout <dirName> : output macro information to file in specific directory\n"
    "     -Usage: print full Usage";

// At most 512 bytes, cut on a character boundary.
std::string CutArgument(const char* arg) {
    std::string s(arg);
    if (s.size() > 512) {
        size_t n = 512;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        s.resize(n);
    }
    return s;
}

// Like strtoul: leading blanks skipped, stops at the first non-digit. False
// without a digit or beyond 32 bits.
bool ReadUnsigned(std::string_view text, int base, uint32_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = v * base + d;
        if (v > 0xFFFFFFFFull) return false;
    }
    if (digits == 0) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Hex like strtoul for the trace level: an unreadable text reads 0.
uint32_t ReadHexOrZero(std::string_view text) {
    uint32_t v = 0;
    return ReadUnsigned(text, 16, v) ? v : 0;
}

}  // namespace

int ProbeQueryCodeOfLetter(char letter) {
    const size_t pos = kLetters.find(letter);
    return (letter == 0 || pos == std::string_view::npos) ? -1 : static_cast<int>(pos);
}

ProbeOptions& Options() {
    static ProbeOptions o;
    return o;
}

void ResetProbeOptions() { Options() = ProbeOptions(); }

const char* ProbeShortUsage() { return kShortUsage; }
const char* ProbeFullUsage() { return kFullUsage; }

void PrintProbeVersion() { OutA("Symprobe version %s", SYMPROBE_VERSION); }

void PrintProbeUsage() {
    PrintProbeVersion();
    OutA("\n%s\n", Options().fullUsage ? kFullUsage : kShortUsage);
}

int32_t SplitLineAndFile(const std::string& text, std::string& file) {
    file.clear();
    size_t i = 0;
    int64_t line = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        line = line * 10 + (text[i] - '0');
        if (line > 0x7FFFFFFF) return 0;
        ++i;
    }
    if (i == 0 || i >= text.size() || text[i] != ':') return 0;
    file = text.substr(i + 1);
    return static_cast<int32_t>(line);
}

int32_t SplitSymbolPath(const std::string& text, std::string& source, std::string& function, std::string& symbol) {
    source.clear();
    function.clear();
    symbol.clear();
    const std::string t = text.substr(0, 768);
    if (t.empty()) return 0;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = t.find(":::", start);
        parts.push_back(t.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 3;
    }
    switch (parts.size()) {
        case 1:
            symbol = parts[0];
            return 1;
        case 2:
            (parts[0].find('.') != std::string::npos ? source : function) = parts[0];
            symbol = parts[1];
            return 2;
        case 3:
            source = parts[0];
            function = parts[1];
            symbol = parts[2];
            return 3;
        default:
            return -1;
    }
}

int ParseProbeOptions(int argc, char** argv) {
    ProbeOptions& o = Options();
    o.queries.clear();
    if (argc < 2) {
        PrintProbeVersion();
        OutA("\n%s\n", kShortUsage);
        return 1;
    }
    for (int n = 1; n < argc; ++n) {
        const std::string arg = CutArgument(argv[n]);
        if (arg.empty() || arg[0] != '-') {
            o.objectFile = platform::Utf8ToUtf16(argv[n]);
            o.objectFile8 = arg;
            continue;
        }
        const bool hasNext = n + 1 < argc;
        const char c = arg.size() > 1 ? arg[1] : '\0';
        const bool single = arg.size() == 2;
        bool word = false;
        if (arg == "-tagged") {
            word = true;
        } else if (c == '0') {
            uint32_t v = 0;
            const bool hex = arg.size() > 2 && (arg[2] == 'x' || arg[2] == 'X');
            if (!(hex ? ReadUnsigned(std::string_view(arg).substr(3), 16, v)
                      : ReadUnsigned(std::string_view(arg).substr(1), 10, v))) {
                PrintProbeUsage();
                return 1;
            }
            o.address = v;
        } else if (single && (c == 'h' || c == 'd' || c == 'l' || c == 'A' || c == 'D')) {
            if (c == 'h') o.hexIds = true;
            if (c == 'd') o.declByDefSrcLine = true;
            if (c == 'l') o.useLabels = true;
            if (c == 'A') o.printAddresses = true;
            if (c == 'D') o.declByDDecl = true;
        } else if (c == 'G' && single) {
            o.grepTest = true;
            if (hasNext) o.grepFolder = platform::Utf8ToUtf16(argv[++n]);
        } else if (c == 'I') {
            o.printIds = true;
        } else if (c == 'O') {
            o.opcodeCheck = true;
            if (hasNext) o.opcodeFolder = platform::Utf8ToUtf16(argv[++n]);
        } else if (single && (c == 'S' || c == 'F' || c == 'T')) {
            if (c == 'S') o.printSizes = true;
            if (c == 'F') o.printSourceIds = true;
            if (c == 'T') o.demangleTest = true;
        } else if (c == 't') {
            uint32_t level = ReadHexOrZero(std::string_view(arg).substr(2));
            if (level == 0) level = 1;
            G_trace = level;
            OutA("G_trace=%x\n", level);
            ProbeFlush();  // before the reader's trace lines
        } else if (c == 'p') {
            for (size_t k = 2; k < arg.size(); ++k) {
                const int code = ProbeQueryCodeOfLetter(arg[k]);
                if (code < 0) {
                    PrintProbeUsage();
                    return 1;
                }
                o.queries.push_back(code);
                if (arg[k] == 'C') o.queryFlags |= 1;
                if (arg[k] == 'K') o.queryFlags |= 2;
            }
        } else if (c == 'g' && arg.compare(0, 4, "-gnu") == 0) {
            o.namingMode = (arg.size() > 4 && arg[4] == '2') ? 2 : 1;
        } else {
            word = true;
        }
        if (!word) continue;

        const std::string w = arg.substr(1);
        if (w == "Usage") o.fullUsage = true;
        else if (w == "analyzeLabel") o.useDebugInfo = false;
        else if (w == "changeAnalyzeLabel") o.changeAnalyzeLabel = true;
        else if (w == "fromProgTbl") o.fromProgTbl = true;
        else if (w == "compNumber") o.compNumber = true;
        else if (w == "compSymRel") o.compSymRel = true;
        else if (w == "cmp_fromelf") o.cmpFromelf = true;
        // The usage text spells these with a small d; both spellings count.
        else if (w == "DispRefSym" || w == "dispRefSym") o.dispRefSym = true;
        else if (w == "DispPropertyAcc" || w == "dispPropertyAcc") o.dispPropertyAcc = true;
        else if (w == "DispEventAcc" || w == "dispEventAcc") o.dispEventAcc = true;
        else if (w == "adr_order") o.addressOrder = true;
        else if (w.compare(0, 8, "dmystksz") == 0) {
            uint32_t v = 0;
            if (!ReadUnsigned(std::string_view(w).substr(8), 16, v)) {
                PrintProbeUsage();
                return 1;
            }
            o.dummyStackSize = v;
        } else if (w == "maskTime") o.maskTime = true;
        else if (w == "notChangeCase") o.notChangeCase = true;
        else if (w == "Parent") o.printParents = true;
        else if (w == "file" || w == "line" || w == "sym" || w == "outdir" || w == "org") {
            if (!hasNext) continue;
            const std::string value = CutArgument(argv[++n]);
            if (w == "file") o.fileName = value;
            else if (w == "sym") o.symPath = value;
            else if (w == "outdir") o.outdir = value;
            else if (w == "org") o.orgFile = platform::Utf8ToUtf16(argv[n]);
            else {
                o.lineText = value;
                o.lineNumber = SplitLineAndFile(value, o.lineFile);
                if (o.lineNumber == 0) {
                    Out("Error -line \"%S\" can not be divided into line number|file name\n", value);
                    return 1;
                }
            }
        } else if (w == "range") o.range = true;
        else if (w == "rel") ZpAllowRelocatable() = true;
        else if (w == "tagged") o.tagged = true;
        else if (w == "notime") o.notime = true;
        else if (w == "macro") o.macroMode = true;
        else if (w == "delPreFix") o.delPrefix = true;
        else if (w == "macroout") {
            o.macroMode = true;
            if (hasNext && argv[n + 1][0] != '-') o.macroFolder = argv[++n];
        }
    }
    if (o.demangleTest || o.opcodeCheck) return 0;
    if (o.objectFile.empty()) {
        PrintProbeUsage();
        return 1;
    }
    return 0;
}
