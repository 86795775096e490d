#include "views/partial_graphs/graphdialogs/progress_job.h"

#include "controls/progress_dialog.h"
#include "controls/modal_job.h"

int RunProgressJob(QWidget* parent, unsigned messageId, bool cancelable, const char* func,
                   const std::function<bool(ZepEvent& cancel, QObject* progress)>& job) {
    ModalJob modal(parent, messageId, cancelable, func);
    // A job that ended the dialog itself already chose the result; the end
    // message that follows finds the dialog closed.
    return modal.Run([&job](ModalJob& m) {
        job(m.CancelEvent(), m.Dialog());
        return true;
    });
}
