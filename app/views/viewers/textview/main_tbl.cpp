#include "views/viewers/textview/main_tbl.h"

#include "controls/main_frm_helpers.h"
#include "views/viewers/listing/listing_program.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/listing_glue.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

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
    ctrl.reset();
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
    if (!shortName.isEmpty() && QFileInfo::exists(shortName)) QFile::remove(shortName);
}
