// Command line of SourceScan.
#pragma once

#include <string>

extern const std::string kVersionText;  // "0.3"

class Option {
public:
    virtual ~Option() = default;

    std::string m_programName;
    bool m_bVersion = false;
    bool m_bVerbose = false;
    std::string m_verboseArg;
    bool m_bHeader = false;
    std::string m_macroFile;
    bool m_bCSharp = false;
};

// argv[0]'s last path component without its last extension.
std::string ProgramNameFromArgv0(const char* argv0);

// False after the usage text was printed.
bool ParseCommandLine(Option& option, int argc, const char* const* argv, std::string& sourcePath);

void PrintUsage(const std::string& programName);
void PrintVersion(const std::string& programName);

// The "kanji" setting: QAR_SOURCESCAN_KANJI as a decimal integer; absent or
// not a number reads 0.
int ReadKanjiSetting();
