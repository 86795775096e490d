// Errors and the error log of the symbol library: every failing library
// operation logs "[SYM] Error <code>: <text>" and then throws
// ZEPSymLibException carrying the code as its tag_errno value.
#pragma once

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>

#include <exception>
#include <string>
#include <string_view>

// Boost error-info tag of the error code.
struct tag_errno;
using ZpErrNo = boost::error_info<tag_errno, int>;
// What the failing step tried, such as the paths looked at; not every error has one.
struct tag_zp_detail;
using ZpErrDetail = boost::error_info<tag_zp_detail, std::string>;

// Base exception of the whole system.
class ZEPException : public boost::exception, public std::exception {
public:
    ~ZEPException() override;
    virtual std::u16string GetErrorText(int code) const = 0;
};

class ZEPSymLibException : public ZEPException {
public:
    // Codes the code analysers return and the driver logs by name.
    static constexpr int EC_MAPPINGSYM = -2109;
    static constexpr int EC_LABEL = -2110;
    static constexpr int EC_SECDATA = -2121;

    ~ZEPSymLibException() override;
    // Reads only the error table: safe on any instance and from any thread.
    std::u16string GetErrorText(int code) const override;
};

// The error table's text for a code; the fallback text for codes without a row.
const char16_t* ZpSymErrorText(int code);

// The system's reason (errno) and the file of the last write of the symbol
// database that failed, for the message of the error that follows it; 0 when
// none. Taken once: the call clears it.
struct ZpWriteFailure {
    int error = 0;
    std::string path;
};
void ZpNoteWriteFailure(int error, const std::string& path);
ZpWriteFailure ZpTakeWriteFailure();

// The tag_errno value of a caught exception, 0 when it carries none.
int ZpErrorCode(const boost::exception& e);
// The detail text of a caught exception, empty when it carries none.
std::string ZpErrorDetail(const boost::exception& e);

// Stores the place into the exception and throws it wrapped for cloning.
[[noreturn]] void ThrowZpSymLibException(ZEPSymLibException& e, const char* function, const char* file,
                                         int line);

// The whole throw sequence: log line first, then the exception with its code and place.
[[noreturn]] void RaiseZpSymLibError(int code, const char* function, const char* file, int line);
// The same with a detail text, logged after the error line and carried by the exception.
[[noreturn]] void RaiseZpSymLibError(int code, const char* function, const char* file, int line,
                                     const std::string& detail);

#define ZP_SYM_RAISE(code) RaiseZpSymLibError((code), __PRETTY_FUNCTION__, __FILE__, __LINE__)

// The library's error log: severity 4, only while logging is on. Never throws;
// characters that cannot be converted are written as U+FFFD.
void ZpSymLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ZpSymLog(std::u16string_view text);

// Node-maps-changed flag: raised when the comparison build's same-address
// groups are rebuilt, taken by the function-difference caches.
void RaiseNodeMapsChangedFlag();
bool TakeNodeMapsChangedFlag();
