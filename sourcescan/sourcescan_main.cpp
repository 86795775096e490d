/*
 * Runs one scan from command line to exit status: it parses the options, settles the character
 * code, has a SourceScanExpress analyze the single source file, and turns a MyException into a
 * reported error and kExitError.
 */
#include "sourcescan_main.h"

#include <memory>

#include "char_code.h"
#include "exit_status.h"
#include "my_errors.h"
#include "option.h"
#include "source_scan.h"

int SourceScanMain(int argc, const char* const* argv)
{
    Option option;
    std::string sourcePath;
    if (!ParseCommandLine(option, argc, argv, sourcePath))
        return kExitUsage;
    g_myErrors.m_programName = option.m_programName;
    if (option.m_bVersion) {
        PrintVersion(option.m_programName);
        return kExitCompleted;
    }
    // Declared outside the try block, so on an exception the analyzer outlives the report and is
    // destroyed only after it.
    std::unique_ptr<SourceScanExpress> analyzer;
    try {
        RefuseWideSource(sourcePath);
        int charCode = ReadKanjiSetting();
        // Only a setting of 0 leaves the choice to detection; another value is used as it is.
        if (charCode == 0)
            charCode = DetectFileCharCode(sourcePath);
        analyzer = std::make_unique<SourceScanExpress>(&option, charCode);
        const bool printed = analyzer->AnalyzeFile(sourcePath, option);
        analyzer.reset();
        // A reported analysis error must not look like a file without functions.
        if (!printed && !IsAssemblerFile(sourcePath))
            return kExitAnalysisFailed;
        return kExitCompleted;
    } catch (const MyException& e) {
        ReportError(static_cast<int>(e.m_number), e.m_args);
        analyzer.reset();
        return kExitError;
    }
}
