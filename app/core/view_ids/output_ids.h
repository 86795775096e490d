// The ids of the output view, named once: document template, form, hub
// observer, icon, and the frame's show command (it toggles the view of the
// same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace output_ids {

inline constexpr unsigned kOutputTemplate = 360;
inline constexpr unsigned kOutputForm = 359;
inline constexpr int kOutputObserver = ZEP_OBSERVER_OUTPUT;
inline constexpr unsigned kOutputIcon = 360;
inline constexpr unsigned kShowOutput = ZEP_ID_VIEW_OUTPUT;

}  // namespace output_ids
