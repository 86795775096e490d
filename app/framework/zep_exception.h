// The system's exception base, as the symbol library defines it.
#pragma once

#include "zp_error.h"
