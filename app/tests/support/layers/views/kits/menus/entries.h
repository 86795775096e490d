#pragma once

#include "views/call_stack/refused.h"
#include "views/kits/lists/rows.h"
