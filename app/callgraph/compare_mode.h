// Whether the open project compares two builds.
#pragma once

#include "core/zep_state_machine.h"

inline bool IsCompareMode() { return ProjectMode.load() == ZEP_MODE_COMPARE; }
