/*
 * Keeps one process-wide frame pointer, unowned and null until set.
 */
#include "core/frame_hub.h"

namespace {
ZepFrameHub* g_hub = nullptr;
}  // namespace

ZepFrameHub* GetFrameHub() { return g_hub; }
void SetFrameHub(ZepFrameHub* hub) { g_hub = hub; }
