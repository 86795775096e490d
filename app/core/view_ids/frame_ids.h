// The frame's own document templates, and the view commands the frame knows
// although no view family here builds their windows: it removes their menu
// items, keeps their command rules and still sends to their observers.
#pragma once

#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace frame_ids {

// The plain view of a document without a view of its own, and the welcome page.
inline constexpr unsigned kPlainViewTemplate = 130;
inline constexpr unsigned kWelcomeTemplate = 396;

inline constexpr unsigned kShowLabelList = ZEP_ID_VIEW_LABEL_LIST;
inline constexpr unsigned kShowSourceList = ZEP_ID_VIEW_SOURCE_LIST;
inline constexpr unsigned kShowIncludeList = ZEP_ID_VIEW_INCLUDE_LIST;
inline constexpr unsigned kShowSectionList = ZEP_ID_VIEW_SECTION_LIST;
inline constexpr unsigned kShowVeneerList = ZEP_ID_VIEW_VENEER_LIST;
inline constexpr unsigned kShowSameAddressList = ZEP_ID_VIEW_SAME_ADDRESS_LIST;
inline constexpr unsigned kShowVarMatrix = ZEP_ID_VIEW_VAR_MATRIX;

// View commands with no menu item: tool bars and other windows send them.
inline constexpr unsigned kToolBarViewCommands[] = {ZEP_ID_VIEW_32934, ZEP_ID_VIEW_32798, ZEP_ID_VIEW_33210, ZEP_ID_VIEW_33211, ZEP_ID_VIEW_33212, ZEP_ID_VIEW_33213, ZEP_ID_VIEW_32827};

}  // namespace frame_ids
