#include "analyzer_parts.h"
