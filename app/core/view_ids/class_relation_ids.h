// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace class_relation_ids {

inline constexpr unsigned kGraphTemplate = 9023;
inline constexpr int kGraphObserver = ZEP_OBSERVER_CLASS_RELATION_GRAPH;
inline constexpr unsigned kGraphIcon = 9023;
inline constexpr unsigned kShowGraph = ZEP_ID_VIEW_CLASS_RELATION_GRAPH;

// The class pair graph of a partial class relation window.
inline constexpr int kPairGraphObserver = 33136;
inline constexpr unsigned kPairGraphIcon = 9088;

inline constexpr unsigned kPartialTemplate = 9089;
inline constexpr unsigned kPartialIcon = 423;

}  // namespace class_relation_ids
