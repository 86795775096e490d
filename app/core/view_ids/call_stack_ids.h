// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace call_stack_ids {

inline constexpr unsigned kStackPathTemplate = 32970;
inline constexpr int kStackPathObserver = ZEP_OBSERVER_STACK_PATH;
inline constexpr unsigned kStackPathIcon = 32970;
inline constexpr unsigned kShowStackPath = ZEP_ID_VIEW_STACK_PATH;

inline constexpr unsigned kTagCloudTemplate = 393;
inline constexpr int kTagCloudObserver = 32820;
inline constexpr unsigned kTagCloudIcon = 394;
inline constexpr unsigned kShowTagCloud = kTagCloudObserver;

// The call chain list and the tree report view share these.
inline constexpr unsigned kCallChainTemplate = 425;
inline constexpr int kCallChainObserver = 32951;
inline constexpr unsigned kCallChainIcon = 426;
inline constexpr unsigned kShowCallChain = kCallChainObserver;

}  // namespace call_stack_ids
