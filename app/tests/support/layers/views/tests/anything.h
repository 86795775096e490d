#include "shell/frame.h"
