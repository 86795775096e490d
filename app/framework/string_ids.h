// Texts of the string table (resources/strings.txt) that the code loads by
// name; the numbers are the table's.
#pragma once

namespace str {
inline constexpr unsigned kGraphDataDamaged = 70;       // the saved graph data was wrong
inline constexpr unsigned kCallers = 316;
inline constexpr unsigned kCallees = 317;
inline constexpr unsigned kCalleeSearch = 333;
inline constexpr unsigned kCallerSearch = 334;
inline constexpr unsigned kReportNotWritten = 61257;
inline constexpr unsigned kGraphAnalysing = 61302;
inline constexpr unsigned kLayoutBusy = 61303;          // no new layout while one runs
inline constexpr unsigned kImpactWindowLimit = 61304;   // "%d" windows at most
inline constexpr unsigned kImpactGraphTitle = 61305;
inline constexpr unsigned kFileNotCreated = 61307;
inline constexpr unsigned kLayoutFailed = 61318;
inline constexpr unsigned kNoGraphData = 61319;
}  // namespace str
