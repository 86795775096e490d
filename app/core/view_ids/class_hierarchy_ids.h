// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace class_hierarchy_ids {

// The forms pass a template id of their own, not their document's.
inline constexpr unsigned kHierarchyFormTemplate = 389;
inline constexpr unsigned kHierarchyTemplate = 390;
inline constexpr int kHierarchyObserver = ZEP_ID_VIEW_CLASS_HIERARCHY;
inline constexpr unsigned kHierarchyIcon = 390;
inline constexpr unsigned kShowHierarchy = ZEP_ID_VIEW_CLASS_HIERARCHY;

inline constexpr unsigned kUmlFormTemplate = 383;
inline constexpr unsigned kUmlTemplate = 384;
inline constexpr int kUmlObserver = 33208;
inline constexpr unsigned kUmlIcon = 384;
inline constexpr unsigned kShowUml = kUmlObserver;

}  // namespace class_hierarchy_ids
