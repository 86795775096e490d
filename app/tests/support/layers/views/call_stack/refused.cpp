#include "views/common/kit.h"
#include "views/function_call_view/view.h"
#include "../function_call_view/view.h"
