// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace lists_ids {

inline constexpr unsigned kFunctionListTemplate = 9015;
inline constexpr int kFunctionListObserver = ZEP_OBSERVER_FUNCTION_LIST;
inline constexpr unsigned kFunctionListIcon = 9015;
inline constexpr unsigned kShowFunctionList = ZEP_ID_VIEW_FUNCTION_LIST;

inline constexpr unsigned kVariableListTemplate = 9016;
inline constexpr int kVariableListObserver = ZEP_OBSERVER_VARIABLE_LIST;
inline constexpr unsigned kVariableListIcon = 9016;
inline constexpr unsigned kShowVariableList = ZEP_ID_VIEW_VARIABLE_LIST;

inline constexpr unsigned kRecursiveListTemplate = 9026;
inline constexpr int kRecursiveListObserver = ZEP_OBSERVER_RECURSIVE_LIST;
inline constexpr unsigned kRecursiveListIcon = 9026;
inline constexpr unsigned kShowRecursiveList = ZEP_ID_VIEW_RECURSIVE_LIST;

}  // namespace lists_ids
