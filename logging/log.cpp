// Interim implementation: the test sink only; the file sink follows.
#include "logging/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace {
std::atomic<bool> g_on{false};
int g_threshold = kLogInfo;
std::mutex g_mutex;
qlog::Sink g_sink;
std::set<int> g_excluded;
}  // namespace

void SetUpLogging() {}
bool IsLoggingOn() { return g_on.load(std::memory_order_relaxed); }

void WriteLogText(int severity, std::string_view message) {
    if (!IsLoggingOn() || severity < g_threshold) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_sink) g_sink(severity, message);
}

void WriteLogV(int severity, const char* format, va_list args) {
    if (!IsLoggingOn()) return;
    char buf[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        WriteLogText(severity, std::string_view(buf, n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(n);
    WriteLogText(severity, big);
}

void WriteLog(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    WriteLogV(kLogInfo, format, ap);
    va_end(ap);
}
void WriteLogFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    WriteLogV(kLogDebug, format, ap);
    va_end(ap);
}
void WriteLogSeverity(int severity, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    WriteLogV(severity, format, ap);
    va_end(ap);
}

bool IsNotificationLogged(int notification) { return g_excluded.count(notification) == 0; }

namespace qlog {
void SetTestSink(Sink sink, int threshold) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
    g_threshold = threshold;
    g_on = static_cast<bool>(g_sink);
}
void ResetForTest() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = nullptr;
    g_on = false;
    g_excluded.clear();
}
}  // namespace qlog
