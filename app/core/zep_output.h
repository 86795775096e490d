// Lines for the output pane (observer 32788), callable from any thread.
#pragma once

#include "framework/zep_exception.h"
#include "core/zep_notify_param.h"

#include <boost/filesystem/exception.hpp>

#include <exception>
#include <filesystem>

class QString;

void SendOutputMessage(const OutPutMessageParam& message);
void SendOutputMessageList(const QString& text, int level);
// {text, no detail lines, level 1, flag false}.
void SendOutputMessageLevel(const QString& text);
// Error number and text of the exception, its diagnostic information as detail.
void FormatExceptionMessage(const ZEPException& e);

// String 61289 with the exception's diagnostic text as the only detail line.
void ReportFilesystemError(const std::filesystem::filesystem_error& e);
void ReportFilesystemError(const boost::filesystem::filesystem_error& e);
void ReportXmlArchiveError(const std::exception& e);
// A failed creation of a folder, by the kind of the exception: the
// "[errinfo]" text of an application exception, the system error line of a
// file-system one, 61290 for any other.
void ReportFolderCreationFailure(std::exception_ptr error);

// The same reports under a caller's caption, delivered before they return.
// "[errinfo]" text of the exception (ErrNo. 0 when it carries none); the
// details are its diagnostic text and then the caption.
void ReportErrorInfo(const QString& caption, const ZEPException& e);
// The caption with the exception's diagnostic text as the only detail line.
void ReportFilesystemError(const QString& caption, const std::filesystem::filesystem_error& e);
void ReportFilesystemError(const QString& caption, const boost::filesystem::filesystem_error& e);
void ReportXmlArchiveError(const QString& caption, const std::exception& e);
