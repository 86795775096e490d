#include "controls/modal_job.h"

#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "logging/log.h"
#include "core/zep_subject.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <memory>
#include <new>

ModalJob::ModalJob(QWidget* parent, unsigned messageId, bool cancelable, const char* func)
    : m_parent(parent), m_messageId(messageId), m_cancelable(cancelable), m_func(func ? func : "ModalJob") {}

namespace {

// Ends the dialog however the work leaves: 1 normal, 3 failure or exception.
struct EndGuard {
    QObject* dialog;
    unsigned code = 3;
    ~EndGuard() { PostZepMessage(dialog, WM_PROGRESSDLG_END, code); }
};

}  // namespace

int ModalJob::Run(const Work& work) {
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(m_parent);
    } catch (const std::bad_alloc&) {
        ReportMemoryException(m_func, __LINE__);
        return 3;
    }
    m_dialog = progress.get();
    m_cancelled = false;
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetMessageId(m_messageId);
    progress->SetThreadParam(&context);
    progress->SetThreadEntry([this, &work](ProgressThreadContext* c) -> unsigned {
        m_cancel = c->stopEvent;
        EndGuard guard{c->dialog};
        try {
            guard.code = work(*this) ? 1 : 3;
        } catch (const std::exception& e) {
            WriteLog("%s: exception in the worker: %s", m_func, e.what());
        } catch (...) {
            WriteLog("%s: exception in the worker", m_func);
        }
        return 0;
    });
    if (m_prepare) {
        try {
            m_prepare();
        } catch (const std::exception& e) {
            WriteLog("%s: exception before the worker: %s", m_func, e.what());
            m_dialog = nullptr;
            return 3;
        }
    }
    const int result = progress->DoModalAndStartThread(m_cancelable);
    m_dialog = nullptr;
    m_cancel = nullptr;
    return result;
}

ZepEvent& ModalJob::CancelEvent() { return *m_cancel; }

bool ModalJob::IsCancelled() {
    if (!m_cancelled && m_cancel && m_cancel->IsSignalledNow()) m_cancelled = true;
    return m_cancelled;
}

void ModalJob::SetText(const QString& text) {
    SetProgressDialogText(text);
    PostZepMessage(m_dialog, WM_PROGRESSDLG_TEXT, 0, 1);
}

void ModalJob::SetTextId(unsigned stringId) { PostZepMessage(m_dialog, WM_PROGRESSDLG_TEXT, stringId, 0); }

int ModalJob::MessageBox(const QString& text, unsigned type) {
    int answer = DefaultMessageBoxAnswer(type);
    RunOnGui([&] { answer = ZepMessageBox(text, type); });
    return answer;
}

int ModalJob::MessageBox(unsigned stringId, unsigned type) {
    int answer = DefaultMessageBoxAnswer(type);
    RunOnGui([&] { answer = ZepMessageBox(stringId, type); });
    return answer;
}

std::intptr_t ModalJob::Send(QObject* target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::intptr_t answer = 0;
    RunOnGui([&] { answer = SendZepMessage(target, message, wParam, lParam); });
    return answer;
}

void ModalJob::RunOnGui(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}
