#pragma once

#include "views/kits/lists/rows.h"
#include "views/function_call_view/function_call_view.h"
