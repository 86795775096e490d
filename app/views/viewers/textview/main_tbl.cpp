/*
 * Names, creates and deletes the temporary listing file of one process, and builds and parses the
 * record names that tie such a listing to an address. Init settles the path and the short name
 * before it hands the table to the listing controller setup, and the destructor releases the
 * controller before it removes the files.
 */
#include "views/viewers/textview/main_tbl.h"

#include "controls/main_frm_helpers.h"
#include "views/viewers/listing/listing_program.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/listing_glue.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

QString TemporaryListingRecordName(const QString& listingName, std::uint64_t address) {
    QString name = listingName;
    const qsizetype cut = name.indexOf(QStringLiteral("@@"));
    // Whatever follows "@@" is dropped: "a.tmp@@x" at 0x8000 becomes "a.tmp#0x8000".
    if (cut >= 0) name.truncate(cut);
    return name + QStringLiteral("#0x") + QString::number(address, 16);
}

bool ParseTemporaryListingName(const QString& name, std::uint64_t* address) {
    static const QRegularExpression pattern(QStringLiteral("(?:^|/)~tempasm\\d+(?:\\.tmp)?(?:#0x([0-9a-fA-F]+))?(?:@@.*)?$"));
    const QRegularExpressionMatch m = pattern.match(name);
    // An address too large for 64 bits reads as 0, like a missing one.
    if (address) *address = m.hasMatch() && m.hasCaptured(1) ? m.captured(1).toULongLong(nullptr, 16) : 0;
    return m.hasMatch();
}

void MainTbl::Init(QWidget* ownerWindow) {
    owner = ownerWindow;
    const QString name = QStringLiteral("~tempasm%1").arg(::getpid());
    path = (GetProcessTempFolder() + name).left(256);
    // Never through a planted link.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    const qsizetype cut = path.lastIndexOf(u'/');
    shortName = (cut < 0 ? path : path.mid(cut + 1)).left(256) + QStringLiteral(".tmp");
    InitListingController(*this);
}

MainTbl::MainTbl() = default;

MainTbl::~MainTbl() {
    // Members die in reverse order of declaration, so without this reset programs would go before
    // ctrl.
    ctrl.reset();
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
    if (!shortName.isEmpty() && QFileInfo::exists(shortName)) QFile::remove(shortName);
}
