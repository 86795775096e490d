// Optional trace log shared by all programs. Off unless QAR_LOG_DEBUG is
// exactly "1" (info and above) or "2" (debug and above).
#pragma once

#include <chrono>
#include <cstdarg>
#include <functional>
#include <set>
#include <string_view>

// Severity levels of the records (the logging library's trivial levels).
enum LogSeverity : int {
    kLogTrace = 0,
    kLogDebug = 1,
    kLogInfo = 2,
    kLogWarning = 3,
    kLogError = 4,
    kLogFatal = 5,
};

// Reads the environment and sets up the file sink; call once at start-up.
void SetUpLogging();

// True once SetUpLogging switched logging on.
bool IsLoggingOn();
// Whether a record of that severity would be written: a caller whose
// arguments cost something to make asks first.
bool IsLogged(int severity);

// printf-style records; texts are UTF-8. Never throw.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));        // info (2)
void WriteLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));  // debug (1)
void WriteLogSeverity(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLogV(int severity, const char* format, va_list args);
// A record whose text is already formatted.
void WriteLogText(int severity, std::string_view message);

// False for notification numbers listed in QAR_LOG_NOTIFY_EXCLUDE.
bool IsNotificationLogged(int notification);

namespace qlog {

// Test seams. A sink replaces the file while set (logging is switched on with
// the given threshold); pass an empty function to restore the file sink.
using Sink = std::function<void(int severity, std::string_view message)>;
void SetTestSink(Sink sink, int threshold = kLogDebug);
// Turns logging off again and forgets the exclusion set and the test clock
// (tests only); SetUpLogging may then run again.
void ResetForTest();
// The clock behind time stamps, file names and the midnight rotation; an
// empty function restores the system clock.
void SetClockForTest(std::function<std::chrono::system_clock::time_point()> clock);

// The notification numbers of a QAR_LOG_NOTIFY_EXCLUDE value: fields split
// on ",", a backslash makes the next character literal, double quotes keep
// separators inside a field; each field converts like atoi.
std::set<int> ParseNotifyExclude(std::string_view text);

}  // namespace qlog
