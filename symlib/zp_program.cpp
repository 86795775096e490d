#include "zp_program.h"
