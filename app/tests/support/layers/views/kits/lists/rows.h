#pragma once

#include "views/kits/menus/entries.h"
