// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace relation_lists_ids {

inline constexpr unsigned kFileListTemplate = 466;
inline constexpr int kFileListObserver = ZEP_OBSERVER_SOURCE_RELATION_LIST;
inline constexpr unsigned kFileListIcon = 466;
inline constexpr unsigned kShowFileList = ZEP_ID_VIEW_SOURCE_RELATION_LIST;

inline constexpr unsigned kClassListTemplate = 9087;
inline constexpr int kClassListObserver = ZEP_OBSERVER_CLASS_RELATION_LIST;
inline constexpr unsigned kClassListIcon = 9087;
inline constexpr unsigned kShowClassList = ZEP_ID_VIEW_CLASS_RELATION_LIST;

}  // namespace relation_lists_ids
