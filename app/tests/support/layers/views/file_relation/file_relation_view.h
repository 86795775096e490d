#pragma once

#include "views/common/kit.h"
#include "views/function_call_view/function_call_view.h"
