/*
 * Turns an error number and its texts into a line on stderr. ReportError and ReportErrorNowArgs
 * store the number, fetch the message from the table, fill its placeholders through
 * FormatErrorMessage and hand the result to PrintError. MyException carries the same number and
 * texts from a throw to the place that reports them. The program name in g_myErrors has to be set
 * before the first report, or the line starts without it.
 */
#include "my_errors.h"

#include <cstdarg>

#include <boost/format.hpp>
#include <boost/regex.hpp>

#include "console.h"

// Holds the last reported number until it is reset. DoAnalyze sets it to 0 before parsing and
// takes another value afterwards as failure, so a report also decides the result of the run.
int32_t g_lastErrorNo = 0;
// Shared by the report functions; the SourceScanC constructor copies the program name into it when
// it is given options.
MyErrors g_myErrors;

namespace {

// Most texts are never raised here; their numbers are fixed all the same.
const char* const kErrorTable[kErrorTableSize] = {
    "",
    "workspace file is already exists as directory",
    "project directory %1% is already exists as a file",
    "Bad workspace file name extension(%1%)",
    "Bad context file name extension(%1%)",
    "Error in reading workspace file(%1%)",
    "Error in reading context file(%1%)",
    "Error in updating workspace file(%1%)",
    "Error in writing workspace file(%1%)",
    "project file is already exists as directory",
    "Error in reading project file(%1%)",
    "Error in updating project file(%1%)",
    "Error in writing project file(%1%)",
    "Error in writing group file(%1%)",
    "Error in analyzing source file(%1%)",
    "Failed to source file open(%1%)",
    "Failed to exec compiler(%1%)",
    "Block nest mismatched(%1%:%2%)",
    "Block nest mismatched(%1%:%2%, %3%:%4%)",
    "Expected `}` at the end of source ",
    "Unknown command name(%1%)",
    "Bad format in workspace file(%1%)",
    "Bad format in project file(%1%)",
    "Bad format in group file(%1%)",
    "Bad format in context file(%1%)",
    "Failed to output file open(%1%)",
    "Failed to write file(%1%)",
    "Failed to read file(%1%)",
    "HOOK_PATH not found",
    "Specified source is set by OFF in project file.(NOT FOR ERROR MESSAGE)",
    "srclist file is not found.(%1%)",
    "config file is not found.(%1%)",
    "Memory allocation error.",
    "Error in reading config file .(%1%)",
    "Source file backup is existed.(%1%)",
    "Fail to write temporary file.(%1%)",
    "Not found HOOK_NAME in config file.",
    "Overflow error in recursive option file inclusion depth.(%1%)",
    "Entry not found in config file. [%1%], %2%",
    "Format error in summary file(%1%)",
    "Error in writing summary file(%1%)",
    "%1% returns error(%2%)",
    "Error in making directory(%1%)",
    "Fail to rename source backup file.(%1%)",
    "group file is already exists as directory",
    "Number of hook functions define over (%1%)",
    "Exceed max CTP item",
    "Exceed max CTG item",
    "Exceed max same group file name",
    "HOOK_PATH in config file is not specified a valid file.(%1%)",
    "Error couldn't write intermediate file.(%1%)",
    "Chmod failed.(%1%)",
    "Bad LINE_DIRECTIVE in config file. (%1%)",
    "Bad expression in srclist. (%1%)",
    "Invalid lock filename.(%1%)",
    "File lock time out.(%1%)",
    "Internal error.(%1%)",
    "Not exist source file.(%1%)",
    "Bad format at section [%1%], %2% in config file.",
    "Ctx file %1% is not found.",
    "Srclist file %1% is not found.",
    "Ctg file %1% is not found.",
    "Option file %1% is not found.",
    "Failed to create lock file(%1%)",
    "Bad format in optionfile(%1%).",
    "Bad environment variable define(%1%).",
    "Not Support encoding(%1%=%2%).",
    "The encoding setting only of one side is prohibited.(Please Setting %1%).",
    "Fail to copy file.(%1% to %2%)",
    "Option error[-debug] It is debug version only. In the release version debug level [0] can only be specified.",
    "Option error[-debug] Debug level is integer Below 32 .",
    "config define [%1%], %2% is obsolete.",
    "Line directives are not found.(%1%)",
    "The specified context file is not for %1%",
    "File conversion error %1% %2%",
    "Failed to open file(%1%)",
    "Failed to remove temporary file(%1%)",
    "File has no read or write permission(%1%)",
    "File is not C/C++ source file(%1%)",
    "Failed to rename file %1% to %2%",
    "The selected workspace is not available. It is for %1%.",
    "Unsupported character codes are used.(%1%)",
    "Macro file can not be open.(%1%)",
};

// Fills the placeholders; only 1 to 4 arguments are fed, others leave every
// placeholder empty. Throws boost::io::format_error for a malformed text.
std::string FormatOrThrow(const std::string& message, const std::vector<std::string>& args)
{
    // The constructor parses the message, so a malformed one throws here, before the mask below
    // applies.
    boost::format fmt(message);
    // With these two bits off, a wrong number of texts does not throw, and a placeholder without a
    // text prints as nothing: "%1% returns error(%2%)" fed only "cp" gives "cp returns error()".
    fmt.exceptions(boost::io::all_error_bits &
                   ~(boost::io::too_many_args_bit | boost::io::too_few_args_bit));
    if (!args.empty() && args.size() <= 4)
        for (const std::string& a : args)
            fmt % a;
    return fmt.str();
}

}  // namespace

// The arguments after count must be exactly count pointers to C strings; the compiler cannot check
// this, and a std::string has to be passed through c_str(). A second call on the same object
// replaces the number but appends its texts to the earlier ones.
void MyException::SetError(uint32_t number, int count, ...)
{
    m_number = number;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        const char* text = va_arg(ap, const char*);
        // Copies the text, so the pointer need not outlive the call; null becomes an empty text
        // and keeps the later ones in their positions.
        m_args.emplace_back(text ? text : "");
    }
    va_end(ap);
}

std::string MyErrors::MakeMessage(const std::string& message) const
{
    return m_programName + " Error: " + message;
}

// Remembers the message without the program name and line end that the printed line gets.
void MyErrors::PrintError(const std::string& message)
{
    m_lastMessage = message;
    WriteStderr(MakeMessage(message) + "\n");
}

const char* GetErrorText(int number)
{
    // The unsigned cast lets one comparison reject both sides: -1 becomes 4294967295. Number 0 is
    // inside the table and gives an empty text.
    if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(kErrorTableSize))
        return nullptr;
    return kErrorTable[number];
}

// Counts occurrences, not distinct numbers, so "%1% %1%" gives 2. The pattern takes a single digit
// between the percent signs.
int CountPlaceholders(const std::string& message)
{
    static const boost::regex placeholder("%\\d%");
    int count = 0;
    for (boost::sregex_iterator it(message.begin(), message.end(), placeholder), end; it != end;
         ++it)
        ++count;
    return count;
}

// On false the result is untouched and the complaint is already printed, so callers just skip
// their own output.
bool FormatErrorMessage(const std::string& message, const std::vector<std::string>& args,
                        std::string& result)
{
    try {
        result = FormatOrThrow(message, args);
        return true;
    } catch (const boost::io::format_error&) {
        WriteStderr(g_myErrors.m_programName + ": " +
                    "internal error(bad error table format) descriptor = " + message + "\n");
        return false;
    }
}

// Passes the texts on uncut, as they come from a caught MyException; more than four would leave
// the placeholders empty.
void ReportError(int number, const std::vector<std::string>& args)
{
    // Stored before the lookup, so that a number outside the table still counts as an error.
    g_lastErrorNo = number;
    const char* text = GetErrorText(number);
    if (!text) {
        WriteStderr(g_myErrors.m_programName + ":Error" + "internal error(bad error_outor num)" + "\n");
        return;
    }
    std::string formatted;
    if (FormatErrorMessage(text, args, formatted))
        g_myErrors.PrintError(formatted);
}

void ReportErrorNowArgs(int number, const std::vector<std::string>& given)
{
    g_lastErrorNo = number;
    const char* text = GetErrorText(number);
    if (!text) {
        WriteStderr(g_myErrors.m_programName + ": " + "internal error_outor(bad error_outor num)" + "\n");
        return;
    }
    // Surplus texts are cut off, since a total above four would make FormatOrThrow feed none of
    // them. For number 17, with two placeholders, three given texts shrink to the first two; the
    // minimum keeps the copy within a shorter list.
    const std::size_t wanted = static_cast<std::size_t>(CountPlaceholders(text));
    std::vector<std::string> args(given.begin(),
                                  given.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(wanted, given.size())));
    std::string formatted;
    if (FormatErrorMessage(text, args, formatted))
        g_myErrors.PrintError(formatted);
}
