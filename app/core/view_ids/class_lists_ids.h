// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace class_lists_ids {

inline constexpr unsigned kClassListTemplate = 644;
inline constexpr int kClassListObserver = ZEP_OBSERVER_CLASS_LIST;
inline constexpr unsigned kClassListIcon = 644;
inline constexpr unsigned kShowClassList = ZEP_ID_VIEW_CLASS_LIST;

inline constexpr unsigned kEventHandlerListTemplate = 9096;
inline constexpr int kEventHandlerListObserver = ZEP_OBSERVER_EVENT_HANDLER_LIST;
inline constexpr unsigned kEventHandlerListIcon = 9096;
inline constexpr unsigned kShowEventHandlerList = ZEP_ID_VIEW_EVENT_HANDLER_LIST;

}  // namespace class_lists_ids
