/*
 * Fills an Option and the source path from the command line and prints the usage and version
 * texts. ParseArguments walks the arguments once and remembers in a Pending value which option
 * still waits for its text; ParseCommandLine wraps it so that an exception ends in the usage text
 * too. The version option just sets a flag, which the caller has to act on. ReadKanjiSetting takes
 * its value from the environment instead.
 */
#include "option.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include <boost/filesystem/path.hpp>

#include "console.h"
#include "debug_stream.h"

const std::string kVersionText = "0.3";

std::string ProgramNameFromArgv0(const char* argv0)
{
    // ParseCommandLine catches this and prints the usage with an empty program name.
    if (!argv0)
        throw std::invalid_argument("no program name");
    // "/opt/bin/scan.exe" gives "scan", and "scan.v1.exe" gives "scan.v1".
    return boost::filesystem::path(argv0).filename().stem().string();
}

void PrintUsage(const std::string& programName)
{
    // The blanks match the length of the name, so the colons of both lines align.
    WriteStdout("\n" + programName + " : -version : Print this command version\n" +
                std::string(programName.size(), ' ') + " : -help    : Show this message\n" + "\n");
}

void PrintVersion(const std::string& programName)
{
    WriteStdout(programName + " : " + kVersionText + "(x64)" + "\n");
}

namespace {

enum class Pending { kNone, kVerbose, kMacro };

bool ParseArguments(Option& option, int argc, const char* const* argv, std::string& sourcePath)
{
    option.m_programName = ProgramNameFromArgv0(argc > 0 ? argv[0] : nullptr);
    if (argc < 2) {
        PrintUsage(option.m_programName);
        return false;
    }
    Pending pending = Pending::kNone;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (!arg.empty() && arg[0] == '-') {
            // The macro option needs a file name, so another option right after it is an error;
            // the verbose option may go without its text.
            if (pending == Pending::kMacro) {
                PrintUsage(option.m_programName);
                return false;
            }
            if (pending == Pending::kVerbose) {
                option.m_verboseArg.clear();
                pending = Pending::kNone;
            }
            const std::string name = arg.substr(1);
            if (name == "help") {
                PrintUsage(option.m_programName);
                return false;
            } else if (name == "version") {
                option.m_bVersion = true;
            } else if (name == "header") {
                option.m_bHeader = true;
            } else if (name == "verbose") {
                option.m_bVerbose = true;
                pending = Pending::kVerbose;
            } else if (name == "debug") {
                g_debugStream.SetEnable(true);
                g_debugLevel = ~int32_t{0};
            } else if (name == "macro") {
                pending = Pending::kMacro;
            } else if (name == "csharp") {
                option.m_bCSharp = true;
            } else {
                PrintUsage(option.m_programName);
                return false;
            }
        } else {
            // A bare word goes to the waiting option first: "-verbose a.c" stores a.c as the
            // verbose text and leaves sourcePath alone. Of several free words the last one wins.
            if (pending == Pending::kNone)
                sourcePath = arg;
            else if (pending == Pending::kVerbose)
                option.m_verboseArg = arg;
            else
                option.m_macroFile = arg;
            pending = Pending::kNone;
        }
    }
    return true;
}

}  // namespace

bool ParseCommandLine(Option& option, int argc, const char* const* argv, std::string& sourcePath)
{
    g_debugLevel = 0;
    try {
        return ParseArguments(option, argc, argv, sourcePath);
    } catch (...) {
        // A name that cannot be derived is a usage error like any other.
        PrintUsage(option.m_programName);
        return false;
    }
}

int ReadKanjiSetting()
{
    const char* value = std::getenv("QAR_SOURCESCAN_KANJI");
    if (!value)
        return 0;
    const std::string text(value);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not accept a plus sign, so it is skipped by hand: "+5" reads 5.
    if (first != last && *first == '+')
        ++first;
    int result = 0;
    const auto [end, ec] = std::from_chars(first, last, result);
    // The number must fill the whole text and fit an int: "5x", " 5" and an empty value read 0.
    if (ec != std::errc() || end != last || first == last)
        return 0;
    return result;
}
