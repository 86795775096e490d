#include "views/partial_graphs/graphdialogs/progress_job.h"

#include "controls/progress_dialog.h"
#include "framework/zep_memory.h"

#include <memory>
#include <new>

int RunProgressJob(QWidget* parent, unsigned messageId, bool cancelable, const char* func,
                   const std::function<bool(ZepEvent& cancel, QObject* progress)>& job) {
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(parent);
    } catch (const std::bad_alloc&) {
        ReportMemoryException(func, __LINE__);
        return 3;
    }
    ProgressThreadContext context;
    context.dialog = progress.get();
    progress->SetMessageId(messageId);
    progress->SetThreadParam(&context);
    progress->SetThreadEntry([&job](void* p) -> unsigned {
        auto* c = static_cast<ProgressThreadContext*>(p);
        if (!job(*c->stopEvent, c->dialog)) PostZepMessage(c->dialog, WM_PROGRESSDLG_END, 1);
        return 0;
    });
    return progress->DoModalAndStartThread(cancelable);
}
