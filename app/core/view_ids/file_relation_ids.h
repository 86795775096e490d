// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace file_relation_ids {

inline constexpr unsigned kGraphTemplate = 440;
inline constexpr int kGraphObserver = ZEP_OBSERVER_SOURCE_RELATION_GRAPH;
inline constexpr unsigned kGraphIcon = 441;
inline constexpr unsigned kShowGraph = ZEP_ID_VIEW_SOURCE_RELATION_GRAPH;

// The file pair graph and the file graph of one class.
inline constexpr int kPairGraphObserver = 32880;
inline constexpr unsigned kShowPairGraph = kPairGraphObserver;
inline constexpr int kClassFileGraphObserver = 32878;

inline constexpr unsigned kPartialTemplate = 523;
inline constexpr unsigned kPartialIcon = 523;

}  // namespace file_relation_ids
