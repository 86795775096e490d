#include "views/kits/lists/rows.h"
#include "views/function_call_view/view.h"
#include "../function_call_view/view.h"
