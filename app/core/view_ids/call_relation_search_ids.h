// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace call_relation_search_ids {

inline constexpr unsigned kConditionTemplate = 451;
inline constexpr int kConditionObserver = ZEP_ID_VIEW_CALL_SEARCH_PANE;
inline constexpr unsigned kConditionIcon = 451;
inline constexpr unsigned kShowCondition = ZEP_ID_VIEW_CALL_SEARCH_PANE;

inline constexpr unsigned kResultATemplate = 444;
inline constexpr int kResultAObserver = ZEP_OBSERVER_SEARCH_RESULT_A;
inline constexpr unsigned kResultAIcon = 444;
inline constexpr unsigned kShowResultA = ZEP_ID_VIEW_SEARCH_RESULT_A;

inline constexpr unsigned kResultBTemplate = 446;
inline constexpr int kResultBObserver = ZEP_OBSERVER_SEARCH_RESULT_B;
inline constexpr unsigned kResultBIcon = 446;
inline constexpr unsigned kShowResultB = ZEP_ID_VIEW_SEARCH_RESULT_B;

}  // namespace call_relation_search_ids
