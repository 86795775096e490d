// Seam: the system's exception base until the symbol library provides it.
// It lives in its own namespace so that the library's own class cannot clash
// with it at link time; only the alias below names it.
#pragma once

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>

#include <exception>
#include <string>

namespace zep_seam {

struct tag_errno;
using errinfo_errno = boost::error_info<tag_errno, int>;

class ZEPException : public virtual boost::exception, public virtual std::exception {
public:
    // The message for an error code.
    virtual std::string GetErrorText(int code) const { return "error " + std::to_string(code); }
    const char* what() const noexcept override { return "ZEPException"; }
};

}  // namespace zep_seam

using ZEPException = zep_seam::ZEPException;
