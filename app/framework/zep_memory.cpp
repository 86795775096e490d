#include "framework/zep_memory.h"

#include "framework/message_box.h"
#include "logging/log.h"

#include <QString>

void ReportMemoryException(const char* func, int line) {
    WriteLog("CMemoryException at func[%s] line[%d]", func, line);
    ReportMemoryExceptionBox();
}

void ReportMemoryExceptionBox() {
    try {
        ZepMessageBox(QStringLiteral("メモリが不足しています。"), ZEP_MB_OK | ZEP_MB_ICONERROR);
    } catch (...) {
        // Nothing more can be done without memory.
    }
}
