#include "core/frame_services.h"

#include "core/load_hook.h"
#include "core/zep_output.h"
#include "logging/log.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <climits>
#include <cstdio>

namespace {

// The defaults' maker is a load hook, so that the program tells it unset.
struct FrameServiceDefaults {};
using FrameServiceMaker = FrameServices (*)();

FrameServices MadeDefaults() {
    const FrameServiceMaker make = LoadHook<FrameServiceMaker, FrameServiceDefaults>();
    return make ? make() : FrameServices{};
}

// Reports refused by the views since the batch asked for them.
int g_nBatchRefusals = 0;

}  // namespace

bool g_bBatchListReport = false;

void SetFrameServiceDefaults(FrameServices (*make)()) {
    LoadHook<FrameServiceMaker, FrameServiceDefaults>() = make;
    GetFrameServices() = MadeDefaults();
}

FrameServices& GetFrameServices() {
    static FrameServices services = MadeDefaults();
    return services;
}

void ResetFrameServices() { GetFrameServices() = MadeDefaults(); }

// What a batch cannot do is said where a batch user looks: stderr, the
// log and the output pane.
void BatchErrorLine(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
    WriteLog("%s", utf8.constData());
    SendOutputMessageLevel(text);
}

void RefuseBatchReport(const QString& text) {
    BatchErrorLine(text);
    ++g_nBatchRefusals;
}

int BatchRefusalCount() { return g_nBatchRefusals; }
void ResetBatchRefusals() { g_nBatchRefusals = 0; }

QString FileNameForTitle(const QString& name, const QString& suffix) {
    const QByteArray whole = QFile::encodeName(name + suffix);
    if (whole.size() <= NAME_MAX && !name.contains(u'/')) return name + suffix;
    // Long C++ names: the readable start, then a hash of the full name so
    // that two long names with one start do not share a file.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    QString prefix = name;
    prefix.replace(u'/', u'_');
    const qsizetype room = NAME_MAX - QFile::encodeName(u'~' + hash + suffix).size();
    while (QFile::encodeName(prefix).size() > room) prefix.chop(1);
    return prefix + u'~' + hash + suffix;
}
