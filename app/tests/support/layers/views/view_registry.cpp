#include "views/call_stack/refused.h"
#include "views/file_relation/file_relation_view.h"
#include "views/function_call_view/view.h"
