#include "project/save_failures.h"

#include "core/frame_services.h"
#include "core/zep_output.h"
#include "framework/term_strings.h"
#include "framework/zep_exception.h"
#include "project/performance_log.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/filesystem/exception.hpp>

#include <QFile>

#include <atomic>
#include <filesystem>

namespace {

std::atomic<int> g_notSaved{0};

}  // namespace

void ReportProjectFileError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZEPException& e) {
        FormatErrorInfo(e);
    } catch (const std::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
    } catch (const boost::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
    } catch (const boost::archive::archive_exception& e) {
        ReportXmlArchiveError(e);
    } catch (...) {
        SendOutputMessageLevel(LoadTermString(61290));
    }
}

QString SaveFailureCause(std::exception_ptr error, QString& file) {
    try {
        std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error& e) {
        if (!e.path1().empty()) file = QFile::decodeName(e.path1().c_str());
        return QString::fromLocal8Bit(e.code().message().c_str());
    } catch (const boost::filesystem::filesystem_error& e) {
        if (!e.path1().empty()) file = QFile::decodeName(e.path1().c_str());
        return QString::fromLocal8Bit(e.code().message().c_str());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void ReportProjectFileNotSaved(const QString& file, std::exception_ptr error) {
    ReportProjectFileError(error);
    QString named = file;
    const QString cause = SaveFailureCause(error, named);
    ReportProjectFileNotSaved(named, cause);
}

void ReportProjectFileNotSaved(const QString& file, const QString& cause) {
    ++g_notSaved;
    BatchErrorLine(QStringLiteral("save: project file %1 not saved: %2").arg(file, cause));
}

int ProjectFilesNotSaved() { return g_notSaved.load(); }

void ResetProjectFilesNotSaved() { g_notSaved = 0; }
