// The standard handling of an out-of-memory error caught by the framework:
// the user is told and the place is logged.
#pragma once

// Logs "CMemoryException at func[%s] line[%d]" and shows the memory report.
void ReportMemoryException(const char* func, int line);

// The report alone (the box the user sees).
void ReportMemoryExceptionBox();
