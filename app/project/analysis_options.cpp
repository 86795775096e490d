/*
 * Turns project options into comparison switches for CZpProgram and into display bits, and formats
 * a file's time and size as text. The option functions read ProjectManager afresh through IsTrue
 * and keep no state, so a changed option shows at the next call. FormatFileStatus stands apart and
 * depends on the file system alone.
 */
#include "project/analysis_options.h"

#include "project/project_manager.h"
#include "zp_program.h"

#include <QString>

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

bool IsTrue(int group, int item, int sub = 0) {
    return ProjectManager::Instance().GetOption(group, item, sub) == QLatin1String("True");
}

}  // namespace

void ApplyAnalysisOptions() {
    // With 176/180 off the symbol comparison goes off too, whatever 176/820 says.
    if (!IsTrue(176, 180)) {
        CZpProgram::SetCompareDisAsmOptions(false, false, false);
        return;
    }
    const bool symbols = IsTrue(176, 820);
    if (symbols)
        CZpProgram::SetCompareDisAsmOptions2(IsTrue(176, 820, 822), IsTrue(176, 820, 823), IsTrue(176, 820, 824));
    CZpProgram::SetCompareDisAsmOptions(true, !IsTrue(176, 180, 706), symbols);
}

int AnalysisDisplayFlags() {
    return (IsTrue(177, 393) ? 1 : 0) | (IsTrue(177, 397) ? 2 : 0) | (IsTrue(177, 398) ? 4 : 0);
}

QString FormatFileStatus(const QString& path) {
    const std::string name = path.toStdString();
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0) {
        // An empty name never reaches stat, so errno would hold some earlier call's value; ENOENT
        // stands in for it.
        const int code = name.empty() ? ENOENT : errno;
        throw std::filesystem::filesystem_error("cannot examine the object file", std::filesystem::path(name),
                                                std::error_code(code, std::generic_category()));
    }
    std::tm tm {};
    const std::time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    // The whole 64-bit size: a file of 2 GiB or more no longer prints negative.
    char text[96];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d %" PRId64 "byte", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, std::int64_t(st.st_size));
    return QString::fromLatin1(text);
}
