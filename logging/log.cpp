// Trace log on Boost.Log: a global multi-thread severity logger, a core
// filter on the threshold and a synchronous sink. The sink's backend is our
// own daily file: Boost's text file backend takes its rotation time and file
// names from the wall clock, which tests cannot drive; the deletion of old
// files stays with Boost's file collector.
#include "logging/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_process_id.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/function.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/support/date_time.hpp>

namespace blog = boost::log;
namespace expr = boost::log::expressions;
namespace sinks = boost::log::sinks;

namespace {

using Clock = std::chrono::system_clock;

constexpr const char* kLogFolder = "log";
constexpr const char* kFilePattern = "app_%Y%m%d_%H%M%S.log";
constexpr std::uintmax_t kMaxTotalSize = 0xA00000;

struct severity_tag;
BOOST_LOG_ATTRIBUTE_KEYWORD(severity, "Severity", int)
BOOST_LOG_ATTRIBUTE_KEYWORD(timestamp, "TimeStamp", boost::posix_time::ptime)

// The trivial levels by name; any other value in decimal.
blog::formatting_ostream& operator<<(blog::formatting_ostream& out,
                                     blog::to_log_manip<int, severity_tag> const& manip) {
    static const char* const kNames[] = {"trace", "debug", "info", "warning", "error", "fatal"};
    int value = manip.get();
    if (value >= 0 && value < 6)
        out << kNames[value];
    else
        out << value;
    return out;
}

std::atomic<bool> g_on{false};
std::atomic<int> g_threshold{kLogInfo};
int g_file_threshold = kLogInfo;
std::set<int> g_excluded;

std::mutex g_state_mutex;  // set-up, reset, test sink
qlog::Sink g_test_sink;
std::atomic<bool> g_has_test_sink{false};  // spares file writers the state lock

std::mutex g_clock_mutex;
std::function<Clock::time_point()> g_clock;

Clock::time_point Now() {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    return g_clock ? g_clock() : Clock::now();
}

std::tm LocalTime(Clock::time_point t) {
    std::time_t tt = Clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

boost::posix_time::ptime LocalStamp() {
    std::tm tm = LocalTime(Now());
    return boost::posix_time::ptime_from_tm(tm);
}

// Start of the local day after t.
Clock::time_point NextMidnight(Clock::time_point t) {
    std::tm tm = LocalTime(t);
    tm.tm_mday += 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

void SwitchOffAfterFailure(const std::string& what) {
    // One message per failure: the switch goes off, so no writer gets here again.
    if (g_on.exchange(false)) std::fprintf(stderr, "logging is off: %s\n", what.c_str());
}

// Daily file: opened on the first record, named by its opening time, closed
// and handed to the collector when a record arrives at or after 00:00:00.
class DailyFileBackend
    : public sinks::basic_formatted_sink_backend<char, sinks::synchronized_feeding> {
public:
    explicit DailyFileBackend(boost::shared_ptr<sinks::file::collector> collector)
        : collector_(std::move(collector)) {}
    ~DailyFileBackend() { Close(); }

    void consume(blog::record_view const&, string_type const& line) {
        Clock::time_point now = Now();
        if (fd_ >= 0 && now >= next_rotation_) Close();
        if (fd_ < 0 && !Open(now)) return;
        std::string out = line;
        out += '\n';
        const char* p = out.data();
        size_t left = out.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                SwitchOffAfterFailure("cannot write \"" + path_.string() + "\": " + std::strerror(errno));
                return;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
    }

    void Close() {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        try {
            collector_->store_file(boost::filesystem::path(path_.string()));
        } catch (...) {
            // A file that vanished or cannot be removed is not worth failing a writer.
        }
    }

private:
    bool Open(Clock::time_point now) {
        std::error_code ec;
        std::filesystem::create_directories(kLogFolder, ec);
        std::tm tm = LocalTime(now);
        char name[64];
        std::strftime(name, sizeof name, kFilePattern, &tm);
        path_ = std::filesystem::path(kLogFolder) / name;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            SwitchOffAfterFailure("cannot open \"" + path_.string() + "\": " + std::strerror(errno));
            return false;
        }
        next_rotation_ = NextMidnight(now);
        return true;
    }

    boost::shared_ptr<sinks::file::collector> collector_;
    int fd_ = -1;
    std::filesystem::path path_;
    Clock::time_point next_rotation_{};
};

using FileSink = sinks::synchronous_sink<DailyFileBackend>;
boost::shared_ptr<FileSink> g_file_sink;

// Never destroyed: writers running in other static destructors at exit must
// not meet a dead logger (the switch is off by then anyway).
blog::sources::severity_logger_mt<int>& Logger() {
    static auto* logger = new blog::sources::severity_logger_mt<int>;
    return *logger;
}

// At exit the last file is closed and collected before this file's other
// state goes away; later writers find the switch off.
struct ExitGuard {
    ~ExitGuard() {
        g_on = false;
        if (g_file_sink) g_file_sink->locked_backend()->Close();
    }
} g_exit_guard;

void TearDownFileSink() {
    if (!g_file_sink) return;
    blog::core::get()->remove_sink(g_file_sink);
    g_file_sink.reset();  // closes and collects the open file
}

void RegisterGlobalAttributes() {
    auto core = blog::core::get();
    core->add_global_attribute("LineID", blog::attributes::counter<unsigned int>(1));
    core->add_global_attribute("TimeStamp", blog::attributes::make_function(&LocalStamp));
    core->add_global_attribute("ProcessID", blog::attributes::current_process_id());
    core->add_global_attribute("ThreadID", blog::attributes::current_thread_id());
}

bool SetUpFileSink(int threshold) {
    std::error_code ec;
    std::filesystem::create_directories(kLogFolder, ec);
    if (ec || !std::filesystem::is_directory(kLogFolder)) {
        std::string why = ec ? ec.message() : "not a folder";
        std::fprintf(stderr, "logging is off: cannot make the log folder \"%s\": %s\n", kLogFolder,
                     why.c_str());
        return false;
    }
    try {
        auto collector = sinks::file::make_collector(blog::keywords::target = kLogFolder,
                                                     blog::keywords::max_size = kMaxTotalSize);
        collector->scan_for_files(sinks::file::scan_matching, kFilePattern);
        auto sink = boost::make_shared<FileSink>(boost::make_shared<DailyFileBackend>(collector));
        sink->set_formatter(expr::format("%1%\t%2%\t%3%") %
                            expr::format_date_time(timestamp, "%Y-%m-%d %H:%M:%S") %
                            expr::attr<int, severity_tag>("Severity") % expr::smessage);
        auto core = blog::core::get();
        RegisterGlobalAttributes();
        core->set_filter(expr::has_attr(severity) && severity >= threshold);
        core->add_sink(sink);
        g_file_sink = sink;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "logging is off: cannot set up the log in \"%s\": %s\n", kLogFolder, e.what());
        return false;
    }
    return true;
}

}  // namespace

std::set<int> qlog::ParseNotifyExclude(std::string_view text) {
    std::set<int> out;
    if (text.empty()) return out;
    std::string field;
    bool quoted = false;
    auto add = [&] {
        out.insert(static_cast<int>(std::strtol(field.c_str(), nullptr, 10)));
        field.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i < text.size()) field += text[i];
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            add();
        } else {
            field += c;
        }
    }
    add();
    return out;
}

void SetUpLogging() {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    TearDownFileSink();
    g_on = false;
    g_excluded.clear();

    const char* debug = std::getenv("QAR_LOG_DEBUG");
    int threshold;
    if (debug && std::strcmp(debug, "1") == 0)
        threshold = kLogInfo;
    else if (debug && std::strcmp(debug, "2") == 0)
        threshold = kLogDebug;
    else
        return;

    if (const char* exclude = std::getenv("QAR_LOG_NOTIFY_EXCLUDE"))
        g_excluded = qlog::ParseNotifyExclude(exclude);
    if (!SetUpFileSink(threshold)) return;
    g_file_threshold = threshold;
    if (!g_test_sink) g_threshold = threshold;
    g_on = true;
}

bool IsLoggingOn() { return g_on.load(std::memory_order_relaxed); }

void WriteLogText(int severity, std::string_view message) {
    if (!IsLoggingOn() || severity < g_threshold.load(std::memory_order_relaxed)) return;
    try {
        if (g_has_test_sink.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(g_state_mutex);
            if (g_test_sink) {
                g_test_sink(severity, message);
                return;
            }
        }
        auto& logger = Logger();
        blog::record rec = logger.open_record(blog::keywords::severity = severity);
        if (!rec) return;
        blog::record_ostream strm(rec);
        strm << message;
        strm.flush();
        logger.push_record(std::move(rec));
    } catch (...) {
        // A trace line is never worth failing the caller.
    }
}

bool IsLogged(int severity) { return IsLoggingOn() && severity >= g_threshold.load(std::memory_order_relaxed); }

void WriteLogV(int severity, const char* format, va_list args) {
    if (!IsLogged(severity)) return;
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
    try {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, args);
        big.resize(n);
        WriteLogText(severity, big);
    } catch (...) {
    }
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
    std::lock_guard<std::mutex> lock(g_state_mutex);
    g_test_sink = std::move(sink);
    g_has_test_sink = static_cast<bool>(g_test_sink);
    if (g_test_sink) {
        g_threshold = threshold;
        g_on = true;
    } else {
        g_threshold = g_file_threshold;
        g_on = static_cast<bool>(g_file_sink);
    }
}

void SetClockForTest(std::function<std::chrono::system_clock::time_point()> clock) {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    g_clock = std::move(clock);
}

void ResetForTest() {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    g_on = false;
    g_test_sink = nullptr;
    g_has_test_sink = false;
    TearDownFileSink();
    g_excluded.clear();
    g_threshold = g_file_threshold = kLogInfo;
    SetClockForTest(nullptr);
}

}  // namespace qlog
