// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace metrics_ids {

// The document's template; the window itself passes its observer id as its
// template id.
inline constexpr unsigned kMetricsTemplate = 447;
inline constexpr int kMetricsObserver = ZEP_OBSERVER_METRICS;
inline constexpr unsigned kMetricsIcon = 447;
inline constexpr unsigned kShowMetrics = ZEP_ID_VIEW_METRICS_LIST;

// The panes inside the metrics window.
inline constexpr int kDetailListObserver = 32989;
inline constexpr unsigned kDetailListIcon = 448;
inline constexpr int kFileTreeObserver = 32984;
inline constexpr unsigned kFileTreeIcon = 449;
inline constexpr int kClassTreeObserver = 33015;
inline constexpr unsigned kClassTreeIcon = 9024;

}  // namespace metrics_ids
