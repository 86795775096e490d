// What the shell uses of the projects subsystem: the selection list, the
// source analysis manager and the option store.
#pragma once

#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "project/source_dialogs.h"
#include "core/zep_view.h"
