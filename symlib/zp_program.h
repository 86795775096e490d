// Program object of one loaded build and the library's error reporting.
#pragma once

#include "zp_error.h"
