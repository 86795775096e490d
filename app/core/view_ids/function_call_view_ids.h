// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace function_call_view_ids {

inline constexpr unsigned kCallGraphTemplate = 386;
inline constexpr int kCallGraphObserver = ZEP_OBSERVER_CALLGRAPH;
inline constexpr unsigned kCallGraphIcon = 386;
inline constexpr unsigned kShowCallGraph = ZEP_ID_VIEW_CALLGRAPH;

}  // namespace function_call_view_ids
