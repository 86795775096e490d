// A worker under the modal progress dialog, with the ways it reaches the GUI
// thread: boxes, nested dialogs, sent messages and hub notifications.
#pragma once

#include "core/zep_notify_id.h"
#include "core/zep_payload.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>

class CProgressDialog;
class QObject;
class QString;
class QWidget;
class ZepEvent;

class ModalJob {
public:
    // The job's result: true posts 1160 with 1, false with 3.
    using Work = std::function<bool(ModalJob& job)>;

    // messageId: the progress dialog's string; func names the caller in the
    // memory report and the log.
    ModalJob(QWidget* parent, unsigned messageId, bool cancelable, const char* func);
    ModalJob(const ModalJob&) = delete;
    ModalJob& operator=(const ModalJob&) = delete;

    // Runs on the GUI thread once the dialog exists, before the worker starts:
    // the place to read widgets into the job's data.
    void SetPrepare(std::function<void()> prepare) { m_prepare = std::move(prepare); }

    // 1 done, 2 cancelled, 3 failed, threw or not started.
    int Run(const Work& work);

    // Worker side.
    ZepEvent& CancelEvent();
    // Sticky: once the cancel event was seen it stays true.
    bool IsCancelled();
    CProgressDialog* Dialog() const { return m_dialog; }
    void SetText(const QString& text);
    void SetTextId(unsigned stringId);
    int MessageBox(const QString& text, unsigned type);
    int MessageBox(unsigned stringId, unsigned type);
    std::intptr_t Send(QObject* target, unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // Delivered on the GUI thread while the worker waits.
    template <ZEPNotifyID Id, class T>
    void Notify(const T& payload, int target) {
        ZEPSubject::Instance().Notify<Id>(payload, target, false, ZEP_DELIVER_GUI_WAIT);
    }

    // fn on the GUI thread: directly there, blocking-queued from any other
    // thread. An exception fn throws reaches the caller.
    static void RunOnGui(const std::function<void()>& fn);

private:
    QWidget* m_parent;
    unsigned m_messageId;
    bool m_cancelable;
    const char* m_func;
    std::function<void()> m_prepare;
    CProgressDialog* m_dialog = nullptr;
    ZepEvent* m_cancel = nullptr;
    std::atomic<bool> m_cancelled{false};
};
