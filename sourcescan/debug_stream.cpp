#include "debug_stream.h"

int32_t g_debugLevel = 0;
basic_debug_streambuf<char> g_debugStreamBuf;
basic_debug_stream<char> g_debugStream(&g_debugStreamBuf);
