// A worker of a graph dialog under the modal progress dialog.
#pragma once

#include <functional>

class QObject;
class QWidget;
class ZepEvent;

// Runs the job on a worker while the progress dialog (message string id) is
// modal. The job gets the cancel event and the dialog; the dialog ends when
// the job returns false, or the job ended it itself (true). Result: 1 done,
// 2 cancelled, 3 not started; when the dialog cannot be made, the memory
// report names func and 3 is returned.
int RunProgressJob(QWidget* parent, unsigned messageId, bool cancelable, const char* func,
                   const std::function<bool(ZepEvent& cancel, QObject* progress)>& job);
