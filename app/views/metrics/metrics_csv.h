// The two CSV lists of the metrics trees: the selected items' metrics under
// their header blocks, and every method with its six function metrics.
#pragma once

#include <string>
#include <string_view>

class metrics_file_tree_view;
struct MetricsReportContext;

// A text cell: the text in double quotes, a quote inside doubled.
std::u16string CsvTextCell(std::u16string_view text);
// The build lines ("シンボル:" or the two "分析ファイル" lines), CR LF each.
std::u16string MetricsListHeader();
// The selected items' list as written (header, then per item an empty line,
// its header block and its detail rows). Leaves the detail list showing the
// last item.
std::u16string MakeSelectedItemsList(metrics_file_tree_view& view);
// "MetricsList_" + the first selected item's file name or "_ProjectTotal".
std::u16string SelectedItemsListName(const metrics_file_tree_view& view);
// Header, empty line and column lines of the all-method list.
std::u16string AllMethodListHead();

// Writes `text` as CP932; false with `error` naming the path on failure.
bool WriteCsvFile(const std::u16string& path, std::u16string_view text, std::string& error);
// The all-method list into `path`, line by line; 0 done, 1 stopped,
// 3 open or write failure (error names the path).
int WriteAllMethodList(const metrics_file_tree_view& view, const std::u16string& path,
                       MetricsReportContext& context);
