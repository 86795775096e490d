/*
 * Turns texts and exceptions into OutPutMessageParam messages and sends them through the hub to
 * the output observer. Every function ends in one of two senders: SendOutputMessage posts to the
 * GUI thread and returns at once, while SendOutputMessageNow waits for the handler. The reports
 * that take a caption wait, the ones without a caption post. ReportFolderCreationFailure sits on
 * top of the posting ones and picks a report by the type of the exception.
 */
#include "core/zep_output.h"

#include "framework/term_strings.h"
#include "core/zep_subject.h"
#include "core/zep_payload.h"

#include <boost/exception/diagnostic_information.hpp>

#include <any>

// The message is copied on its way to the GUI thread, so the caller may destroy its own as soon as
// this returns.
void SendOutputMessage(const OutPutMessageParam& message) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_OUTPUT_MESSAGE>(message, ZEP_OBSERVER_OUTPUT, false,
                                                             ZEP_DELIVER_GUI_POST);
}

void SendOutputMessageList(const QString& text, int level) {
    OutPutMessageParam m;
    m.text = text;
    m.level = level;
    m.messageBox = false;
    SendOutputMessage(m);
}

void SendOutputMessageLevel(const QString& text) { SendOutputMessageList(text, 1); }

void FormatExceptionMessage(const ZEPException& e) {
    const int code = ZpErrorCode(e);
    OutPutMessageParam m;
    // The number is filled in first and the error text last, so a percent sign with a digit inside
    // that text is not taken for a placeholder. Code 5 gives the line "ErrNo. = 5".
    m.text = QStringLiteral("[errinfo]\nErrNo. = %1\n ErrMsg = %2")
                 .arg(code)
                 .arg(QString::fromStdU16String(e.GetErrorText(code)));
    m.details.push_back(QStringLiteral("[detail]\n") + QString::fromStdString(boost::diagnostic_information(e)));
    m.level = 1;
    SendOutputMessage(m);
}

namespace {

void ReportSystemError(const std::string& diagnostic) {
    OutPutMessageParam m;
    m.text = LoadTermString(61289);
    m.details.push_back(QString::fromStdString(diagnostic));
    m.level = 1;
    m.messageBox = false;
    SendOutputMessage(m);
}

// On the GUI thread the handler runs inside this call. On another thread the caller blocks until
// the GUI thread has run it or the GUI side has ended, so it must not hold a lock that the GUI
// thread may want.
void SendOutputMessageNow(const OutPutMessageParam& message) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_OUTPUT_MESSAGE>(message, ZEP_OBSERVER_OUTPUT, false,
                                                             ZEP_DELIVER_GUI_WAIT);
}

void ReportCaptioned(const QString& caption, const std::string& diagnostic) {
    OutPutMessageParam m;
    m.text = caption;
    m.details.push_back(QString::fromStdString(diagnostic));
    m.level = 1;
    SendOutputMessageNow(m);
}

}  // namespace

void ReportErrorInfo(const QString& caption, const ZEPException& e) {
    const int code = ZpErrorCode(e);
    OutPutMessageParam m;
    m.text = QStringLiteral("[errinfo]\nErrNo. = %1\n ErrMsg = %2")
                 .arg(code)
                 .arg(QString::fromStdU16String(e.GetErrorText(code)));
    m.details.push_back(QStringLiteral("[detail]\n") + QString::fromStdString(boost::diagnostic_information(e)));
    m.details.push_back(caption);
    m.level = 1;
    SendOutputMessageNow(m);
}

void ReportFilesystemError(const QString& caption, const std::filesystem::filesystem_error& e) {
    ReportCaptioned(caption, boost::diagnostic_information(e));
}

void ReportFilesystemError(const QString& caption, const boost::filesystem::filesystem_error& e) {
    ReportCaptioned(caption, boost::diagnostic_information(e));
}

void ReportXmlArchiveError(const QString& caption, const std::exception& e) {
    ReportCaptioned(caption, boost::diagnostic_information(e));
}

void ReportFilesystemError(const std::filesystem::filesystem_error& e) {
    ReportSystemError(boost::diagnostic_information(e));
}

void ReportFilesystemError(const boost::filesystem::filesystem_error& e) {
    ReportSystemError(boost::diagnostic_information(e));
}

void ReportXmlArchiveError(const std::exception& e) { ReportSystemError(boost::diagnostic_information(e)); }

void ReportFolderCreationFailure(std::exception_ptr error) {
    // Rethrowing brings back the type behind the exception_ptr, so the catch clauses can choose.
    // The pointer must not be null: std::rethrow_exception requires a real exception.
    try {
        std::rethrow_exception(error);
    } catch (const ZEPException& e) {
        FormatExceptionMessage(e);
    } catch (const boost::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
    } catch (const std::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
    } catch (...) {
        SendOutputMessageLevel(LoadTermString(61290));
    }
}
