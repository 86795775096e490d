#include "controls/progress_dialog.h"

#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <chrono>
#include <system_error>

QString g_strProgressText;
std::mutex g_strProgressTextLock;

void SetProgressDialogText(const QString& text) {
    std::lock_guard<std::mutex> guard(g_strProgressTextLock);
    g_strProgressText = text;
}

void ZepEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_signalled = true;
    }
    m_cv.notify_all();
}

void ZepEvent::ResetEvent() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signalled = false;
}

bool ZepEvent::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // A poll: no timed wait, which costs a system call each time and workers
    // poll once per visited node.
    if (timeoutMs == 0) {
        if (!m_signalled) return false;
    } else if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_signalled; });
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; })) {
        return false;
    }
    m_signalled = false;
    return true;
}

int WaitForEither(ZepEvent& first, ZepEvent& second) {
    for (;;) {
        if (first.Wait(0)) return 0;
        if (second.Wait(5)) return 1;
    }
}

namespace {

// Dialog units of the 331 x 104 box at its 9 pt face.
constexpr double kProgressDuX = 1.5;
constexpr double kProgressDuY = 1.625;

QRect DuRect(int x, int y, int w, int h) {
    return QRect(int(x * kProgressDuX), int(y * kProgressDuY), int(w * kProgressDuX), int(h * kProgressDuY));
}

}  // namespace

namespace {

std::function<void()>& AllocationHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void SetProgressDialogAllocationHook(std::function<void()> hook) { AllocationHook() = std::move(hook); }

CProgressDialog::CProgressDialog(QWidget* parent) : QDialog(parent) {
    if (AllocationHook()) AllocationHook()();
    setWindowTitle(QStringLiteral("処理中"));
    setModal(true);
    setFixedSize(int(331 * kProgressDuX), int(104 * kProgressDuY));
    m_label = new QLabel(QStringLiteral("処理中"), this);
    m_label->setObjectName(QStringLiteral("1082"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setGeometry(DuRect(7, 7, 317, 52));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("1083"));
    m_bar->setTextVisible(false);
    m_bar->setGeometry(DuRect(7, 60, 317, 14));
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    m_cancel->setGeometry(DuRect(274, 83, 50, 14));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDialog::OnCancel);
}

CProgressDialog::~CProgressDialog() {
    // A worker still running here would outlive its events: wait for it.
    if (m_thread && m_thread->joinable()) m_thread->join();
}

void CProgressDialog::SetMessageId(unsigned stringId) { m_message = LoadTermString(stringId); }

void CProgressDialog::SetMessage(const QString& text) { m_message = text; }

void CProgressDialog::SetCancelConfirm(const QString& question, unsigned type) {
    m_confirm = true;
    m_question = question;
    m_questionType = type;
}

void CProgressDialog::UpdateData() { m_label->setText(m_message); }

int CProgressDialog::DoModalAndStartThread(bool cancelable) {
    if (!m_entry || !m_context) return 3;
    m_cancelable = cancelable;
    m_cancelling = false;
    m_stop = std::make_unique<ZepEvent>();
    if (m_confirm) {
        m_pause = std::make_unique<ZepEvent>();
        m_resume = std::make_unique<ZepEvent>();
    }
    m_context->stopEvent = m_stop.get();
    m_context->pauseEvent = m_pause.get();
    m_context->resumeEvent = m_resume.get();
    m_startPending = true;
    m_startFailed = false;
    m_endSeen = false;
    ++m_run;
    // Nobody could see it: unpainted, the box holds no window image (a
    // third of a MiB; the open's box is up at a create's peak).
    if (IsUnattendedUnseen()) setUpdatesEnabled(false);

    const int result = exec();

    m_startPending = false;
    // The context and the events stay in use until the worker has ended, so
    // wait for it however long it takes; the GUI keeps running meanwhile.
    QElapsedTimer timer;
    timer.start();
    bool logged = false;
    while (m_thread && !m_threadEnded.load()) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 10);
        if (!m_threadEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!logged && timer.elapsed() > 5000) {
            WriteLog("CProgressDialog::DoModalAndStartThread worker still running after %d ms", 5000);
            logged = true;
        }
    }
    m_lastWaitMs = timer.elapsed();
    if (m_thread) {
        if (m_thread->joinable()) m_thread->join();
        m_thread.reset();
    }
    m_context->stopEvent = nullptr;
    m_context->pauseEvent = nullptr;
    m_context->resumeEvent = nullptr;
    m_stop.reset();
    m_pause.reset();
    m_resume.reset();
    if (m_startFailed) return 3;
    return result;
}

void CProgressDialog::StartWorker() {
    m_startPending = false;
    m_threadEnded.store(false);
    ProgressThreadEntry entry = m_entry;
    ProgressThreadContext* context = m_context;
    try {
        const unsigned run = m_run;
        m_thread = std::make_unique<std::thread>([this, entry, context, run] {
            const unsigned code = entry(context);
            m_threadEnded.store(true);
            // A worker that ended without ending the box (a failure it only
            // returned) would leave it, and whoever waits on it, for ever.
            QMetaObject::invokeMethod(
                this,
                [this, run, code] {
                    if (run != m_run || m_endSeen || m_cancelling || !isVisible()) return;
                    WriteLog("CProgressDialog: the worker ended (%u) without ending the box", code);
                    done(code == 0 ? 1 : 3);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        m_threadEnded.store(true);
        m_startFailed = true;
        done(3);
    }
}

void CProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A range of 0..0 is the busy (marquee) form. Nobody watches the box of
    // a batch, and the marquee's animation repaints it many times a second
    // beside the work it waits for.
    if (!IsUnattended()) m_bar->setRange(0, 0);
    m_cancel->setEnabled(m_cancelable && !m_cancelling);
    UpdateData();
    if (!m_startPending) return;
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect main = owner->frameGeometry();
        move(main.left() + (main.width() - width()) / 2, main.top() + (main.height() - height()) / 2);
    }
    StartWorker();
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

bool CProgressDialog::OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                               std::intptr_t* result) {
    if (message == WM_PROGRESSDLG_END) {
        m_endSeen = true;
        // During a cancel the result stays IDCANCEL whatever the worker posts.
        if (!m_cancelling) done(int(wParam));
        if (result) *result = 0;
        return true;
    }
    if (message == WM_PROGRESSDLG_TEXT) {
        if (lParam != 0) {
            std::lock_guard<std::mutex> guard(g_strProgressTextLock);
            m_message = g_strProgressText;
        } else {
            SetMessageId(unsigned(wParam));
        }
        UpdateData();
        if (result) *result = 0;
        return true;
    }
    return false;
}

void CProgressDialog::OnCancel() {
    if (m_cancelling || !m_cancelable) return;
    if (m_confirm && m_pause) {
        m_pause->SetEvent();
        const int answer = ZepMessageBox(m_question, m_questionType);
        if (answer != ZEP_IDOK) {
            m_pause->ResetEvent();
            m_resume->SetEvent();
            return;
        }
    }
    m_cancelling = true;
    m_cancel->setEnabled(false);
    SetMessageId(330);
    UpdateData();
    if (m_stop) m_stop->SetEvent();
    PumpUntilWorkerEnded();
    done(2);
}

void CProgressDialog::PumpUntilWorkerEnded() {
    while (m_thread && !m_threadEnded.load()) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 10);
        if (!m_threadEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
