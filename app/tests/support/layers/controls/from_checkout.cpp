#include "app/shell/frame.h"
