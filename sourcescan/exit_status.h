#pragma once

// Exit statuses of SourceScan (README.md): the caller treats any non-zero one
// as a failed file.
enum ExitStatus : int {
    kExitCompleted = 0,       // records printed (possibly none), or assembler source skipped
    kExitUsage = 1,
    kExitScannerFatal = 2,    // the scanner or the #if evaluator gave up
    kExitAnalysisFailed = 3,  // an error was reported while the source was read; nothing printed
    kExitError = -1,          // an error ended the run before the analysis (255)
};
