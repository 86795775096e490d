// Symprobe's option set, its command line and its usage texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Query codes of the -p letters, in the order of the letter table.
enum ProbeQueryCode : int {
    PQ_PROGRAM_INF = 0, PQ_SECTIONS, PQ_LABELS, PQ_FUNCTIONS, PQ_VARIABLES, PQ_SOURCES, PQ_SYMBOLS_IN_SOURCE,
    PQ_LINES_OF_SOURCE, PQ_RANGES_OF_SOURCE, PQ_FUNCTIONS_UNIQUE, PQ_VARIABLES_UNIQUE, PQ_VARIABLES_IN_FUNCTION,
    PQ_PARAMETER_TYPES, PQ_RANGES_OF_FUNCTION, PQ_INCFILES, PQ_INCFILES_IN_SRC, PQ_CLASSES, PQ_MEMBERS,
    PQ_BASE_CLASSES, PQ_DERIVED_CLASSES, PQ_CLASS_RELATIONS, PQ_CALL_INF, PQ_FUNCTIONS_BE_CALLED,
    PQ_FUNCTIONS_TO_CALL, PQ_VARIABLES_USED, PQ_NODES_RELATED, PQ_FUNCTIONS_USING_VARIABLE,
    PQ_SYMBOLS_IN_SOURCE_UNIQUE, PQ_DISASSEMBLE_FUNCTIONS, PQ_DISASSEMBLE, PQ_KINDS, PQ_VARIABLE_MEMBERS, PQ_LINE,
    PQ_SYM_NAME, PQ_SYMBOL_NODE, PQ_SRC_NAME, PQ_LOC_IN_FUNC, PQ_SRC_INFO, PQ_ADDRESS, PQ_ADDRS_OF_LINE,
    PQ_SYM_NODE_BY_PATH, PQ_SRC_NAME_FROM_FILE, PQ_COMPARE, PQ_VENEERS, PQ_PARENTS, PQ_EVENT_INSTANCES,
    PQ_EVENT_HANDLERS, PQ_EVENTS, PQ_CALLER_FOR_EVENT, PQ_FIELD_FOR_EVENT,
};

// The letter of each code, code order: "pSlfvsyLgux..." ; -1 for a letter without a query.
int ProbeQueryCodeOfLetter(char letter);

constexpr uint32_t kProbeNoAddress = 0xFFFFFFFFu;

struct ProbeOptions {
    std::u16string objectFile;
    std::string objectFile8;
    std::u16string orgFile;
    uint32_t address = kProbeNoAddress;
    std::vector<int> queries;
    int queryFlags = 0;  // 1: letter C, 2: letter K
    bool hexIds = false;
    bool printIds = false;
    bool printAddresses = false;
    bool printSizes = false;
    bool declByDDecl = false;
    bool declByDefSrcLine = false;
    bool useLabels = false;
    bool printSourceIds = false;
    bool grepTest = false;
    std::u16string grepFolder;
    bool opcodeCheck = false;
    std::u16string opcodeFolder;
    bool demangleTest = false;
    int namingMode = 0;
    bool fullUsage = false;
    bool useDebugInfo = true;
    bool changeAnalyzeLabel = false;
    bool fromProgTbl = false;
    bool compNumber = false;
    bool compSymRel = false;
    bool cmpFromelf = false;
    bool dispRefSym = false;
    bool dispPropertyAcc = false;
    bool dispEventAcc = false;
    bool addressOrder = false;
    uint32_t dummyStackSize = 0;
    bool maskTime = false;
    bool notChangeCase = false;
    bool printParents = false;
    std::string fileName;
    std::string lineText;
    int lineNumber = 0;
    std::string lineFile;
    std::string symPath;
    std::string outdir;
    bool range = false;
    bool tagged = false;
    bool notime = false;
    bool macroMode = false;
    std::string macroFolder;
    bool delPrefix = false;
};

// The one option set of the process.
ProbeOptions& Options();
// Back to the state at start-up (tests).
void ResetProbeOptions();

// 0 to go on, 1 when the usage or an error was printed.
int ParseProbeOptions(int argc, char** argv);
void PrintProbeVersion();
void PrintProbeUsage();
const char* ProbeShortUsage();
const char* ProbeFullUsage();

// Line number of "<digits>:<file>", 0 when the text does not begin so.
int32_t SplitLineAndFile(const std::string& text, std::string& file);
// Parts of "[source:::[function:::]]symbol": 1-3, 0 for an empty text, -1 for more than three.
int32_t SplitSymbolPath(const std::string& text, std::string& source, std::string& function, std::string& symbol);
