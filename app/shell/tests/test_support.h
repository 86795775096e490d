// Helpers shared by the shell tests.
#pragma once

#include "app/tests/support/event_wait.h"
