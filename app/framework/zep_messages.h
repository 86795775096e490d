// Private window messages keep their numbers; they travel as queued (post)
// or direct/blocking (send) calls to a receiver's OnWndMsg.
#pragma once

#include <cstdint>

class QString;

class QObject;

enum ZepWindowMessage : unsigned {
    ZEP_WM_WINDOWPOSCHANGING = 70,
    ZEP_WM_HUB_DELIVER = 1025,           // GUI delivery of the notification hub
    ZEP_WM_PROGRESS_END = 1160,          // progress dialog: end with wParam
    ZEP_WM_PROGRESS_TEXT = 1161,         // progress dialog: show text
    ZEP_WM_LOAD_LAYOUT = 1224,           // call graph: load the saved layout or lay out
    ZEP_WM_LAYOUT_FINISHED = 1225,       // layout exchange: the view's graph is laid out
    ZEP_WM_VIEW_RESTORE = 1226,          // call graph: restore the saved display
    ZEP_WM_LAYOUT_LOAD_FINISHED = 1227,  // a layout file is loaded (or compared text graphs laid out)
    ZEP_WM_LAYOUT_ERROR = 1228,          // layout exchange failed: wParam 0 no node, 1 no worker, 2 exchange
    ZEP_WM_POPUP_REQUEST = 1229,         // another view asks for a partial call graph
    ZEP_WM_FILE_IMPACT_LAID_OUT = 1230,  // layout exchange: a file impact graph is laid out
    ZEP_WM_FRAME_UML_REQUEST = 1280,
    ZEP_WM_FRAME_UML_MEMBER = 1281,
    ZEP_WM_FRAME_SOURCE_POPUP = 1282,
    ZEP_WM_FRAME_SOURCE_DIFF = 1283,
    ZEP_WM_FRAME_DISASM_DIFF = 1284,
    ZEP_WM_FRAME_BATCH_START = 1285,
    ZEP_WM_FRAME_BATCH_STEP = 1286,
    ZEP_WM_FRAME_PARTIAL_CALLGRAPH = 1287,
    ZEP_WM_FRAME_PROGRAM_VIEWS = 1288,
    ZEP_WM_FRAME_1289 = 1289,
    ZEP_WM_FRAME_LIST_TO_RELATION = 1290,
    ZEP_WM_FRAME_FILE_RELATION_SELECT = 1291,
    ZEP_WM_FRAME_1292 = 1292,
    ZEP_WM_FRAME_1293 = 1293,
    ZEP_WM_CLOSE_METRICS_POPUP = 1294,
    ZEP_WM_FRAME_1295 = 1295,
    ZEP_WM_FRAME_1296 = 1296,
    ZEP_WM_FRAME_1297 = 1297,
    ZEP_WM_STACK_TOP_PATHS = 1298,
    ZEP_WM_FRAME_VIEW_UPDATE = 1299,
    ZEP_WM_FRAME_VIEW_OF_FRAME = 1300,
    ZEP_WM_FRAME_SEARCH_PANE = 1301,
    ZEP_WM_FRAME_LAYOUT_BEGIN = 1302,
    ZEP_WM_FRAME_LAYOUT_END = 1303,
    ZEP_WM_FRAME_REDRAW_LOCK = 1304,
    ZEP_WM_FRAME_REDRAW_UNLOCK = 1305,
    ZEP_WM_FRAME_1306 = 1306,
    ZEP_WM_FRAME_VAR_ACCESS_BUILD = 1307,
    ZEP_WM_FRAME_CLASS_RELATION_SELECT = 1308,
    ZEP_WM_TREELIST_FIND = 4450,
    ZEP_WM_TREELIST_SORT = 4456,
    ZEP_WM_POPUP_CONTROL_NOTIFY = 10061,  // popup control: wParam 1 button, 2 closed, 3 moved
};

// Implemented by every QObject that receives numbered messages.
class ZepWndMsgReceiver {
public:
    virtual ~ZepWndMsgReceiver() = default;
    // True when handled; result receives the message's answer.
    virtual bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) = 0;
};

// Queued: the receiver handles it later on its own thread; dropped when the
// receiver is gone by then. False when the target is no receiver.
bool PostZepMessage(QObject* target, unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// Direct on the receiver's thread, blocking-queued from any other thread.
// Returns the receiver's answer (0 when unhandled or no receiver).
std::intptr_t SendZepMessage(QObject* target, unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// The batch's answer (1286) of a list view: ZepBatchAnswer::flags carries
// these bits, so the frame tells list answers from the partial graphs' and a
// file not written.
// An impact graph asked for a name the program does not hold counts as done
// but fails the batch once the other reports are written.
enum : std::intptr_t { ZEP_BATCH_NOT_WRITTEN = 1, ZEP_BATCH_LIST_ANSWER = 2, ZEP_BATCH_NOT_FOUND = 4 };
// The list answers the frame waits for when lists are asked for.
inline constexpr int kBatchListAnswers = 8;

// One list file of the batch written (or not: then its path and the reason
// go to stderr and the log); answers the frame.
void PostBatchListAnswer(QObject* frame, std::uintptr_t listKind, const QString& path, bool written);
// The list writers keep the cause of their last failure here (errno at the
// failure): what runs between the failure and the answer changes errno.
void NoteListWriteError(int error);
