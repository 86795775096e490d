#include "controls/upward.h"
#include "shell/frame.h"
