/*
 * Drives the trace log through its public functions and the qlog test seams, then compares the
 * file names and exact bytes left on disk. The log lives in a folder relative to the working
 * directory, so the LogTest fixture gives each of its tests a temporary folder of its own. A
 * typical test fixes the clock, sets QAR_LOG_DEBUG, runs SetUpLogging, writes records and reads
 * the files back. Logging state belongs to the whole process, so the fixture resets it before and
 * after each test, and a test that needs a second set-up resets it in between.
 */
#include "logging/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Builds a time point from local wall-clock fields, as the expected file names and time stamps are
// local time. tm counts years from 1900 and months from 0, so May 2026 is stored as 126 and 4.
Clock::time_point Local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving applies; a fixed 0 or 1 could
    // shift the hour for some dates and zones.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

// Returns the bytes untouched, embedded NULs included. A file that cannot be opened gives an empty
// string, so a match with non-empty text also proves that the file exists.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log is relative to the working folder: every test runs in its own.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        char tmpl[] = "/tmp/qlog_test_XXXXXX";
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        // Settings inherited from the shell that started the tests must not reach SetUpLogging.
        unsetenv("QAR_LOG_DEBUG");
        unsetenv("QAR_LOG_NOTIFY_EXCLUDE");
        qlog::ResetForTest();
    }
    void TearDown() override {
        // The reset comes first: it ends the log's use of its file while the folder still exists,
        // and it drops the clock function, which points into this fixture.
        qlog::ResetForTest();
        unsetenv("QAR_LOG_DEBUG");
        unsetenv("QAR_LOG_NOTIFY_EXCLUDE");
        fs::current_path(old_cwd_);
        std::error_code ec;
        // ReadOnlyLogFolderTurnsLoggingOffWithOneMessage takes the write permission away, and the
        // folder's contents cannot be deleted without it. Errors go to ec because some tests leave
        // no log folder at all.
        fs::permissions(dir_ / "log", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // The clock is set before SetUpLogging so that nothing in the set-up sees the real time.
    // Without a time point the current clock stays, which after a reset is the system clock.
    void StartLogging(const char* debug, std::optional<Clock::time_point> at = std::nullopt) {
        if (at) SetClock(*at);
        setenv("QAR_LOG_DEBUG", debug, 1);
        SetUpLogging();
    }
    void SetClock(Clock::time_point t) {
        now_ = t;
        // The function reads now_ on each call through this, so it must not outlive the fixture.
        // It has to be installed again after ResetForTest, which forgets it.
        qlog::SetClockForTest([this] { return now_; });
    }

    // Gives an empty list when log is absent or is a regular file. Directory order is unspecified,
    // so the names are sorted; for the app_ files that is also the order of their opening times.
    std::vector<std::string> LogFileNames() const {
        std::vector<std::string> names;
        if (!fs::is_directory(dir_ / "log")) return names;
        for (const auto& e : fs::directory_iterator(dir_ / "log")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path old_cwd_;
    fs::path dir_;
    Clock::time_point now_;
};

// --- the switch --------------------------------------------------------------

struct DebugCase {
    const char* value;  // nullptr: unset
    bool on;
    const char* file;   // expected file content of the three writes below
};

// GoogleTest calls this to show the parameter. The null check is needed because a std::string
// cannot be built from a null pointer.
void PrintTo(const DebugCase& c, std::ostream* os) { *os << (c.value ? '"' + std::string(c.value) + '"' : "unset"); }

class DebugVariableTest : public LogTest, public ::testing::WithParamInterface<DebugCase> {};

TEST_P(DebugVariableTest, SwitchAndThresholdDecideWhatReachesTheFile) {
    const DebugCase& c = GetParam();
    SetClock(Local(2026, 5, 6, 7, 8, 9));
    // SetUp has already removed the variable, so skipping the call for nullptr tests the unset
    // case.
    if (c.value) setenv("QAR_LOG_DEBUG", c.value, 1);
    SetUpLogging();
    EXPECT_EQ(IsLoggingOn(), c.on);
    // IsLogged says beforehand what the writes below leave in the file.
    EXPECT_EQ(IsLogged(kLogError), c.on);
    // The expected text doubles as the expected threshold: a debug line appears in it for "2" but
    // not for "1", and the text is empty for the values that leave logging off.
    EXPECT_EQ(IsLogged(kLogDebug), std::string(c.file).find("\tdebug\t") != std::string::npos);

    WriteLogFormat("detail %d", 1);                        // debug, the GUI's detailed trace
    WriteLog("normal %s", "two");                          // info, the GUI's normal trace
    WriteLogSeverity(4, "[SYM] Error %d: %s", -5, "bad");  // error, as the symbol library writes it

    if (!c.on) {
        EXPECT_FALSE(fs::exists("log")) << "no log folder or file while logging is off";
        return;
    }
    ASSERT_THAT(LogFileNames(), ElementsAre("app_20260506_070809.log"));
    // The log is still open here, so a record must be visible in the file as soon as its write
    // call has returned.
    EXPECT_EQ(ReadFile("log/app_20260506_070809.log"), c.file);
}

// The near misses show that the value is compared as text: a conversion like atoi would turn "01",
// " 1" and "1 " into 1 and switch logging on.
INSTANTIATE_TEST_SUITE_P(
    Values, DebugVariableTest,
    ::testing::Values(
        DebugCase{"1", true,
                  "2026-05-06 07:08:09\tinfo\tnormal two\n"
                  "2026-05-06 07:08:09\terror\t[SYM] Error -5: bad\n"},
        DebugCase{"2", true,
                  "2026-05-06 07:08:09\tdebug\tdetail 1\n"
                  "2026-05-06 07:08:09\tinfo\tnormal two\n"
                  "2026-05-06 07:08:09\terror\t[SYM] Error -5: bad\n"},
        DebugCase{"01", false, ""}, DebugCase{"true", false, ""}, DebugCase{" 1", false, ""},
        DebugCase{"1 ", false, ""}, DebugCase{"", false, ""}, DebugCase{"3", false, ""},
        DebugCase{nullptr, false, ""}));

// --- the exclusion list --------------------------------------------------------

struct ExcludeCase {
    const char* text;
    std::set<int> excluded;
};

// Test names pass through CMake lists: no backslashes, quotes or semicolons.
void PrintTo(const ExcludeCase& c, std::ostream* os) {
    std::string name;
    // Commas and blanks stay as they are. The text 1\,2,9 is shown as 1<bs>,2,9.
    for (const char* p = c.text; *p; ++p) name += *p == '\\' ? "<bs>" : *p == '"' ? "<q>" : std::string(1, *p);
    *os << (name.empty() ? "<empty>" : name);
}

// Needs neither folder nor environment, because the parser takes its text as an argument and
// returns the set.
class ExcludeParseTest : public ::testing::TestWithParam<ExcludeCase> {};

TEST_P(ExcludeParseTest, Fields) {
    EXPECT_EQ(qlog::ParseNotifyExclude(GetParam().text), GetParam().excluded) << GetParam().text;
}

// Splitting comes first and number conversion second. In 1\,2,9 the fields are "1,2" and "9", and
// the conversion of the first stops at its comma, giving 1 and 9. The result is a set, so the two
// empty fields of "," leave a single 0.
INSTANTIATE_TEST_SUITE_P(
    Values, ExcludeParseTest,
    ::testing::Values(ExcludeCase{"36, 7", {36, 7}},           // leading blank skipped by the conversion
                      ExcludeCase{"\"36,7\"", {36}},           // one quoted field
                      ExcludeCase{"abc", {0}},                 // no digits gives 0
                      ExcludeCase{"12abc,3", {12, 3}},         // digits up to the first other character
                      ExcludeCase{"-4,+5", {-4, 5}},           // signs as the C conversion reads them
                      ExcludeCase{"5,", {5, 0}},               // a trailing separator ends an empty field
                      ExcludeCase{",", {0}},                   // two empty fields
                      ExcludeCase{"7,,8", {7, 0, 8}},          // empty field in the middle
                      ExcludeCase{"", {}},                     // no field at all
                      ExcludeCase{"1\\,2,9", {1, 9}},          // escaped separator stays in the field: "1,2"
                      ExcludeCase{"\\\"4\\\"", {0}},           // escaped quotes are literal: "\"4\""
                      ExcludeCase{"\\12", {12}},               // an escaped digit is a digit
                      ExcludeCase{"3\"6,7\"", {36}},           // a quote may open inside a field
                      ExcludeCase{"\"1,2", {1}},               // an unclosed quote runs to the end
                      ExcludeCase{"8\\", {8}}));               // a lone escape at the end adds nothing

TEST_F(LogTest, ExclusionListIsReadOnlyWhenLoggingIsOn) {
    setenv("QAR_LOG_NOTIFY_EXCLUDE", "36, 7", 1);
    SetUpLogging();
    // 36 is on the list but still counts as logged, since the set-up found logging off.
    EXPECT_TRUE(IsNotificationLogged(36));

    qlog::ResetForTest();
    // The reset leaves the environment alone, so this set-up reads the list set at the top of the
    // test.
    StartLogging("1");
    EXPECT_FALSE(IsNotificationLogged(36));
    EXPECT_FALSE(IsNotificationLogged(7));
    // An empty field converts to 0, so this would fail if the blank after the comma were split off
    // as a field of its own.
    EXPECT_TRUE(IsNotificationLogged(0));
    EXPECT_TRUE(IsNotificationLogged(37));
}

// --- file and record ---------------------------------------------------------

TEST_F(LogTest, FileIsMadeWithTheFirstRecordAndNamedByItsOpeningTime) {
    StartLogging("1", Local(2026, 12, 31, 23, 0, 1));
    EXPECT_TRUE(fs::is_directory("log"));
    EXPECT_THAT(LogFileNames(), IsEmpty());

    WriteLogFormat("below the threshold");
    EXPECT_THAT(LogFileNames(), IsEmpty());

    // Moving the clock between set-up and first record tells the two candidate names apart: 230001
    // for the set-up, 230405 for the opening.
    SetClock(Local(2026, 12, 31, 23, 4, 5));
    WriteLog("first");
    EXPECT_THAT(LogFileNames(), ElementsAre("app_20261231_230405.log"));
}

TEST_F(LogTest, RecordLayout) {
    StartLogging("2", Local(2027, 1, 2, 3, 4, 5));
    WriteLogSeverity(kLogWarning, "w");
    WriteLogSeverity(kLogFatal, "f");
    WriteLogSeverity(kLogTrace, "t");     // below the debug threshold
    WriteLogSeverity(9, "nine");          // no name: decimal
    // The message keeps its own newline and the record adds another, which leaves an empty line in
    // the file.
    WriteLog("ends in newline\n");
    WriteLog("tab\tinside, %05.1f%%", 3.14159);
    WriteLog("\xff\xfe not UTF-8 \xe6\x97\xa5");
    // The explicit length of 8 carries the text past its NUL; a view made from the bare literal
    // would end after "nul".
    WriteLogText(kLogInfo, std::string_view("nul\0byte", 8));
    std::string longer(600, 'x');  // beyond the stack buffer
    WriteLog("%s|", longer.c_str());
    // The record with the NUL also needs a length: 19 characters of time, a tab, "info", a tab, 8
    // of message and a newline make 34. The trace record is absent from the expected text because
    // it was dropped.
    EXPECT_EQ(ReadFile("log/app_20270102_030405.log"),
              "2027-01-02 03:04:05\twarning\tw\n"
              "2027-01-02 03:04:05\tfatal\tf\n"
              "2027-01-02 03:04:05\t9\tnine\n"
              "2027-01-02 03:04:05\tinfo\tends in newline\n\n"
              "2027-01-02 03:04:05\tinfo\ttab\tinside, 003.1%\n"
              "2027-01-02 03:04:05\tinfo\t\xff\xfe not UTF-8 \xe6\x97\xa5\n" +
                  std::string("2027-01-02 03:04:05\tinfo\tnul\0byte\n", 34) +
                  "2027-01-02 03:04:05\tinfo\t" + longer + "|\n");
}

TEST_F(LogTest, ExistingFileOfTheSameNameIsAppendedTo) {
    fs::create_directory("log");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // log opens the file.
    std::ofstream("log/app_20270102_030405.log") << "earlier\n";
    StartLogging("1", Local(2027, 1, 2, 3, 4, 5));
    WriteLog("later");
    EXPECT_EQ(ReadFile("log/app_20270102_030405.log"), "earlier\n2027-01-02 03:04:05\tinfo\tlater\n");
}

TEST_F(LogTest, NewFileAtMidnightNamedByItsOpeningTime) {
    StartLogging("1", Local(2027, 2, 28, 23, 59, 58));
    WriteLog("before");
    SetClock(Local(2027, 2, 28, 23, 59, 59));
    WriteLog("last second");
    // One second later but a new calendar day, so a new file is due. The record twelve hours after
    // this one stays in the same file, which shows that the date decides and not the time elapsed.
    SetClock(Local(2027, 3, 1, 0, 0, 0));
    WriteLog("after");
    SetClock(Local(2027, 3, 1, 12, 0, 0));
    WriteLog("same day");
    SetClock(Local(2027, 3, 4, 0, 30, 0));  // a quiet stretch of days: still one new file
    WriteLog("days later");

    EXPECT_THAT(LogFileNames(),
                ElementsAre("app_20270228_235958.log", "app_20270301_000000.log", "app_20270304_003000.log"));
    EXPECT_EQ(ReadFile("log/app_20270228_235958.log"),
              "2027-02-28 23:59:58\tinfo\tbefore\n2027-02-28 23:59:59\tinfo\tlast second\n");
    EXPECT_EQ(ReadFile("log/app_20270301_000000.log"),
              "2027-03-01 00:00:00\tinfo\tafter\n2027-03-01 12:00:00\tinfo\tsame day\n");
    EXPECT_EQ(ReadFile("log/app_20270304_003000.log"), "2027-03-04 00:30:00\tinfo\tdays later\n");
}

TEST_F(LogTest, RotationWaitsForTheNextRecord) {
    StartLogging("1", Local(2027, 6, 1, 10, 0, 0));
    WriteLog("a");
    SetClock(Local(2027, 6, 2, 0, 0, 0));
    // Passing midnight does nothing by itself. The next file therefore carries 081500, the time of
    // the record that caused the change, and not 000000.
    EXPECT_THAT(LogFileNames(), ElementsAre("app_20270601_100000.log"));
    SetClock(Local(2027, 6, 2, 8, 15, 0));
    WriteLog("b");
    EXPECT_THAT(LogFileNames(), ElementsAre("app_20270601_100000.log", "app_20270602_081500.log"));
}

// --- the collector -----------------------------------------------------------

void MakeOldFile(const fs::path& p, std::uintmax_t size, int days_ago) {
    // resize_file needs an existing file, which it then extends to the wanted size without the
    // test writing all the data.
    std::ofstream(p).put('x');
    fs::resize_file(p, size);
    // Set last, because creating and resizing the file both update its time. The age is counted
    // from the real file clock and not the test clock, so files the log writes during the test are
    // newer than these.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * days_ago));
}

TEST_F(LogTest, CollectorDeletesTheOldestFilesAboveTenMiB) {
    fs::create_directory("log");
    MakeOldFile("log/app_20200101_000000.log", 4 << 20, 30);
    MakeOldFile("log/app_20200102_000000.log", 4 << 20, 20);
    MakeOldFile("log/app_20200103_000000.log", 3 << 20, 10);
    MakeOldFile("log/notes.txt", 20 << 20, 40);  // not a log file: never counted or deleted
    StartLogging("1", Local(2027, 7, 1, 9, 0, 0));
    WriteLog("a");
    // Nothing is deleted before a file is collected.
    EXPECT_EQ(LogFileNames().size(), 5u);

    SetClock(Local(2027, 7, 2, 0, 0, 0));
    WriteLog("b");  // collects the 1 July file: 11 MiB of earlier files plus it exceed the limit
    // The three old files hold 4 + 4 + 3 = 11 MiB. Removing the oldest leaves 7 MiB plus the small
    // 1 July file, so the second one stays. Counting the 20 MiB of notes.txt would have cost more
    // files.
    EXPECT_THAT(LogFileNames(), ElementsAre("app_20200102_000000.log", "app_20200103_000000.log",
                                            "app_20270701_090000.log", "app_20270702_000000.log",
                                            "notes.txt"));

}

// The end of the run collects the last file; the limit counts whole bytes.
TEST_F(LogTest, EndOfRunCollectsTheLastFile) {
    const std::string record = "2027-07-01 09:00:00\tinfo\t" + std::string(100, 'r') + "\n";
    // The old file is sized to leave room for either one byte less than the record or exactly the
    // record. The record has 126 bytes: with room for 126 the total equals the limit and the old
    // file stays, with room for 125 it is one byte over and the old file goes.
    for (std::uintmax_t room : {record.size() - 1, record.size()}) {
        // Ends the previous pass before its folder is removed, and allows SetUpLogging to run
        // again.
        qlog::ResetForTest();
        fs::remove_all("log");
        fs::create_directory("log");
        MakeOldFile("log/app_20200101_000000.log", 0xA00000 - room, 30);
        StartLogging("1", Local(2027, 7, 1, 9, 0, 0));
        WriteLog("%s", std::string(100, 'r').c_str());
        // Stands for the end of the run: the last file is closed and collected here, so the checks
        // have to follow it.
        qlog::ResetForTest();
        EXPECT_EQ(fs::exists("log/app_20200101_000000.log"), room == record.size()) << room;
        EXPECT_TRUE(fs::exists("log/app_20270701_090000.log"));
    }
}

TEST_F(LogTest, ProcessExitCollectsTheLastFile) {
    fs::create_directory("log");
    MakeOldFile("log/app_20200101_000000.log", 0xA00000 - 10, 30);
    // Static destructors run only when a process exits, so a child does the logging and the test
    // program survives to look at the result. The old file leaves room for 10 bytes, fewer than
    // the child's record needs.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        StartLogging("1", Local(2027, 7, 1, 9, 0, 0));
        WriteLog("from the child");
        std::exit(0);  // static destructors run: the sink closes its file
    }
    int status = 0;
    // The child must have finished before the folder is examined, as its last file is collected
    // during exit.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_THAT(LogFileNames(), ElementsAre("app_20270701_090000.log"));
    EXPECT_EQ(ReadFile("log/app_20270701_090000.log"), "2027-07-01 09:00:00\tinfo\tfrom the child\n");
}

// --- failures ----------------------------------------------------------------

TEST_F(LogTest, LogFolderThatCannotBeMadeTurnsLoggingOffWithOneMessage) {
    std::ofstream("log") << "a file where the folder belongs";
    ::testing::internal::CaptureStderr();
    // Capturing starts before this call because the set-up itself fails and prints the message.
    // The two writes after it must add nothing to the single line.
    StartLogging("1");
    WriteLog("lost");
    WriteLogSeverity(4, "[SYM] lost too");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(IsLoggingOn());
    EXPECT_THAT(err, HasSubstr("\"log\""));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ReadFile("log"), "a file where the folder belongs");
}

TEST_F(LogTest, LogFolderLostWhileRunningTurnsLoggingOffWithOneMessage) {
    StartLogging("1", Local(2027, 8, 1, 10, 0, 0));
    // Set-up has made the folder, but no file is open until the first record. Swapping the empty
    // folder for a regular file therefore makes the first write fail, not the set-up.
    fs::remove("log");
    std::ofstream("log") << "x";
    ::testing::internal::CaptureStderr();
    WriteLog("first");
    WriteLog("second");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(IsLoggingOn());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(LogTest, ReadOnlyLogFolderTurnsLoggingOffWithOneMessage) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory("log");
    // Read and execute still let the folder be found and listed, but no file can be created in it.
    // The failure thus comes with the first record, after set-up has succeeded.
    fs::permissions("log", fs::perms::owner_read | fs::perms::owner_exec);
    StartLogging("1");
    ::testing::internal::CaptureStderr();
    WriteLog("first");
    WriteLog("second");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(IsLoggingOn());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(LogTest, NothingIsFormattedWhenTheRecordIsNotWritten) {
    // A bad argument would crash the formatting; it must not be reached.
    const char* bad = reinterpret_cast<const char*>(16);
    // Logging is off at this point; the second attempt below runs with logging on but with a debug
    // record under the info threshold. Both must return before the arguments are read.
    WriteLog("%s", bad);
    StartLogging("1");
    WriteLogFormat("%s", bad);  // below the threshold
    SUCCEED();
}

// --- threads and the test sink ------------------------------------------------

TEST_F(LogTest, WritersOnManyThreadsKeepEveryLineWhole) {
    // The clock is set before the threads start and not changed while they run, so they share now_
    // for reading only.
    StartLogging("1", Local(2027, 9, 1, 10, 0, 0));
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread ends its lines with 100 copies of its own letter, from a for thread 0 to
            // h for thread 7, so text mixed in from another thread shows up.
            for (int i = 0; i < kLines; ++i) WriteLog("thread %d line %d %s", t, i, std::string(100, 'a' + t).c_str());
        });
    for (auto& th : threads) th.join();

    std::istringstream in(ReadFile("log/app_20270901_100000.log"));
    // Holds the line number expected next from each thread; a lost, repeated or reordered line
    // breaks the sequence.
    std::vector<int> next(kThreads, 0);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        // Two conversions succeed only if the fixed time stamp and severity also match, so a line
        // cut or joined at its start fails here.
        ASSERT_EQ(std::sscanf(line.c_str(), "2027-09-01 10:00:00\tinfo\tthread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++) << "one thread's lines stay in order";
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, 'a' + t));
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogTest, TestSinkReplacesTheFileWhileSet) {
    std::vector<std::pair<int, std::string>> got;
    // The sink keeps a reference to got, so it has to be removed before this function returns. It
    // receives the bare message, without time stamp or newline.
    qlog::SetTestSink([&](int s, std::string_view m) { got.emplace_back(s, std::string(m)); }, kLogInfo);
    EXPECT_TRUE(IsLoggingOn());
    WriteLogFormat("dropped");
    WriteLog("kept %d", 1);
    EXPECT_THAT(got, ElementsAre(std::make_pair(2, std::string("kept 1"))));
    EXPECT_FALSE(fs::exists("log"));
    qlog::SetTestSink(nullptr);
    EXPECT_FALSE(IsLoggingOn()) << "no file sink was set up";

    StartLogging("1", Local(2027, 10, 1, 1, 2, 3));
    // With a file sink already set up, the test sink takes precedence, and clearing it brings the
    // file back. Only the last record may therefore appear in the file, while got grows to two
    // entries.
    qlog::SetTestSink([&](int s, std::string_view m) { got.emplace_back(s, std::string(m)); });
    WriteLog("to the sink");
    qlog::SetTestSink(nullptr);
    WriteLog("to the file");
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(ReadFile("log/app_20271001_010203.log"), "2027-10-01 01:02:03\tinfo\tto the file\n");
}

}  // namespace
