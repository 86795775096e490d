#include "controls/upward.h"
#include "views/tests/anything.h"
