/*
 * Turns a text and a type word into an answer. The overloads all end in the one with a caption,
 * which tries the installed hooks first, then answers by itself when the run is unattended or no
 * dialog can be shown, and only then opens a QMessageBox. The type word packs three fields:
 * buttons in bits 0-3, icon in bits 4-7 and default button in bits 8-11. DefaultMessageBoxAnswer
 * decodes the default both for the silent answer and for the dialog's preselected button, so the
 * two agree.
 */
#include "framework/message_box.h"

#include "framework/term_strings.h"
#include "logging/log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_hookMutex;
ZepMessageBoxHook g_hook;
ZepCaptionBoxHook g_captionHook;
// Atomic, so that a box raised on any thread can read the flags without the hook mutex.
std::atomic<bool> g_unattended{false};
std::atomic<bool> g_savedOnly{false};

bool CanShowDialog() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Widgets need a QApplication and may only be used on its thread, so a box raised on a worker
    // thread gets the default answer instead.
    if (!app || QThread::currentThread() != app->thread()) return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    return QGuiApplication::primaryScreen() != nullptr;
}

}  // namespace

int DefaultMessageBoxAnswer(unsigned type) {
    const unsigned buttons = type & 0xF;
    // 0x104 (yes/no, second button) gives buttons 4 and def 1, so No; 0x203 gives 3 and 2, so
    // Cancel. A default beyond the box's buttons, as in 0x201, falls back to the first one.
    const unsigned def = (type >> 8) & 0xF;
    switch (buttons) {
        case ZEP_MB_OKCANCEL: return def == 1 ? ZEP_IDCANCEL : ZEP_IDOK;
        case ZEP_MB_YESNO: return def == 1 ? ZEP_IDNO : ZEP_IDYES;
        case ZEP_MB_YESNOCANCEL: return def == 1 ? ZEP_IDNO : def == 2 ? ZEP_IDCANCEL : ZEP_IDYES;
        default: return ZEP_IDOK;
    }
}

void SetUnattended(bool on) { g_unattended = on; }

bool IsUnattended() { return g_unattended; }

bool IsUnattendedUnseen() {
    if (!g_unattended) return false;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void SetSavedOnly(bool on) { g_savedOnly = on; }

bool IsUnseenAndSavedOnly() { return g_savedOnly && IsUnattendedUnseen(); }

void SetMessageBoxHook(ZepMessageBoxHook hook) {
    std::lock_guard<std::mutex> g(g_hookMutex);
    g_hook = std::move(hook);
}

void SetCaptionBoxHook(ZepCaptionBoxHook hook) {
    std::lock_guard<std::mutex> g(g_hookMutex);
    g_captionHook = std::move(hook);
}

int ZepMessageBox(const QString& text, unsigned type) { return ZepMessageBox(text, QString(), type); }

int ZepMessageBox(const QString& text, const QString& caption, unsigned type) {
    ZepMessageBoxHook hook;
    ZepCaptionBoxHook captionHook;
    {
        // The hooks are copied here and called after the lock is released, so a hook may itself
        // raise a box or change the hooks; std::mutex is not recursive.
        std::lock_guard<std::mutex> g(g_hookMutex);
        hook = g_hook;
        captionHook = g_captionHook;
    }
    // Hooks come before the unattended test, so they answer in batch runs too. The plain hook is
    // not told the caption.
    if (captionHook && !caption.isEmpty()) return captionHook(text, caption, type);
    if (hook) return hook(text, type);

    if (g_unattended || !CanShowDialog()) {
        const QByteArray utf8 = text.toUtf8();
        const int answer = DefaultMessageBoxAnswer(type);
        // A question is answered here, and the run says how.
        const unsigned buttons = type & 0xF;
        const char* name = answer == ZEP_IDYES ? "Yes" : answer == ZEP_IDNO ? "No" : answer == ZEP_IDCANCEL ? "Cancel" : "OK";
        std::fprintf(stderr, "%s\n", utf8.constData());
        WriteLog("MessageBox: %s", utf8.constData());
        if (buttons == ZEP_MB_OKCANCEL || buttons == ZEP_MB_YESNO || buttons == ZEP_MB_YESNOCANCEL) {
            std::fprintf(stderr, "(nobody to ask: the default answer %s is taken)\n", name);
            WriteLog("MessageBox: nobody to ask: the default answer %s is taken", name);
        }
        return answer;
    }

    QMessageBox box;
    box.setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
    box.setText(text);
    switch (type & 0xF0) {
        case ZEP_MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case ZEP_MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case ZEP_MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case ZEP_MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    QMessageBox::StandardButtons buttons;
    switch (type & 0xF) {
        case ZEP_MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
        case ZEP_MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
        case ZEP_MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        default: buttons = QMessageBox::Ok; break;
    }
    box.setStandardButtons(buttons);
    switch (DefaultMessageBoxAnswer(type)) {
        case ZEP_IDCANCEL: box.setDefaultButton(QMessageBox::Cancel); break;
        case ZEP_IDYES: box.setDefaultButton(QMessageBox::Yes); break;
        case ZEP_IDNO: box.setDefaultButton(QMessageBox::No); break;
        default: box.setDefaultButton(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
        case QMessageBox::Cancel: return ZEP_IDCANCEL;
        case QMessageBox::Yes: return ZEP_IDYES;
        case QMessageBox::No: return ZEP_IDNO;
        case QMessageBox::Ok: return ZEP_IDOK;
        // Any other result counts as Cancel, even for a box that has no Cancel button.
        default: return ZEP_IDCANCEL;
    }
}

int ZepMessageBox(unsigned stringId, unsigned type) { return ZepMessageBox(LoadTermString(stringId), type); }
