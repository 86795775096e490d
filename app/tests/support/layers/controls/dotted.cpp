#include "./shell/frame.h"
#include "app//shell/./frame.h"
#include "/usr/include/quarrin/shell/frame.h"
