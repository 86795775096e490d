#pragma once

// The whole program behind main(), callable from tests.
int SourceScanMain(int argc, const char* const* argv);
