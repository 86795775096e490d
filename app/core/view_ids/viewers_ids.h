// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

namespace viewers_ids {

// The viewers are temporary documents: each window gets a fresh observer id.
inline constexpr unsigned kProgramTemplate = 408;
// The program window's frame icon by build and by header or source.
inline constexpr unsigned kSource1Icon = 416;
inline constexpr unsigned kSource2Icon = 417;
inline constexpr unsigned kHeader2Icon = 418;
inline constexpr unsigned kHeader1Icon = 419;

inline constexpr unsigned kDiffFormTemplate = 369;
inline constexpr unsigned kDiffTemplate = 370;
inline constexpr unsigned kDiffIcon = 370;

}  // namespace viewers_ids
