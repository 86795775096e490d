// Modal box under which a long operation runs on a worker thread.
#pragma once

#include "framework/zep_messages.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

// Unnamed auto-reset event: a successful wait consumes the signal.
class ZepEvent {
public:
    void SetEvent();
    void ResetEvent();
    // True when signalled within the time (ms; <0 waits without limit).
    bool Wait(int timeoutMs);
    bool IsSignalledNow() { return Wait(0); }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

// Waits without limit for one of the two; returns 0 for the first, 1 for the second.
int WaitForEither(ZepEvent& first, ZepEvent& second);

class CProgressDialog;

struct ProgressThreadContext {
    void* owner = nullptr;
    ZepEvent* stopEvent = nullptr;
    ZepEvent* pauseEvent = nullptr;
    ZepEvent* resumeEvent = nullptr;
    CProgressDialog* dialog = nullptr;
};

// Receives the context record; the return value is not used. (Older entries
// that take the record as void* still bind to it.)
using ProgressThreadEntry = std::function<unsigned(ProgressThreadContext*)>;

enum : unsigned {
    WM_PROGRESSDLG_END = ZEP_WM_PROGRESS_END,
    WM_PROGRESSDLG_TEXT = ZEP_WM_PROGRESS_TEXT,
};

// Shared text a worker formats before posting 1161 with lParam 1. Guard both
// sides with the lock; only one progress dialog at a time uses it.
extern QString g_strProgressText;
extern std::mutex g_strProgressTextLock;
void SetProgressDialogText(const QString& text);

// Runs first in every CProgressDialog constructor: tests make it throw
// std::bad_alloc to see the callers' handling of a dialog that cannot be made.
void SetProgressDialogAllocationHook(std::function<void()> hook);

class CProgressDialog : public QDialog, public ZepWndMsgReceiver {
    Q_OBJECT
public:
    explicit CProgressDialog(QWidget* parent = nullptr);
    ~CProgressDialog() override;

    void SetMessageId(unsigned stringId);
    void SetMessage(const QString& text);
    void SetThreadEntry(ProgressThreadEntry entry) { m_entry = std::move(entry); }
    void SetThreadParam(ProgressThreadContext* context) { m_context = context; }
    void SetCancelable(bool cancelable) { m_cancelable = cancelable; }
    void SetCancelConfirm(const QString& question, unsigned type);

    // 1 done, 2 cancelled, 3 failed or not started.
    int DoModalAndStartThread(bool cancelable);

    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    // Cancel button, Escape and the close box come here.
    void OnCancel();

    QString MessageText() const { return m_message; }
    QLabel* MessageLabel() const { return m_label; }
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Bar() const { return m_bar; }
    bool IsCancelable() const { return m_cancelable; }
    // How long the last run waited for its worker after the box closed (ms).
    qint64 LastWorkerWaitMs() const { return m_lastWaitMs; }
    // The worker's thread while one runs, a default id otherwise.
    std::thread::id WorkerThreadId() const { return m_thread ? m_thread->get_id() : std::thread::id{}; }

    void reject() override { OnCancel(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateData();
    void StartWorker();
    void PumpUntilWorkerEnded();

    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_message;
    QString m_question;
    unsigned m_questionType = 0;
    ProgressThreadEntry m_entry;
    ProgressThreadContext* m_context = nullptr;
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_threadEnded{true};
    bool m_startPending = false;
    bool m_startFailed = false;
    bool m_endSeen = false;
    unsigned m_run = 0;
    bool m_cancelable = true;
    bool m_cancelling = false;
    bool m_confirm = false;
    qint64 m_lastWaitMs = 0;
    std::unique_ptr<ZepEvent> m_stop, m_pause, m_resume;
};
