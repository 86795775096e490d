/*
 * Passes the command line on; SourceScanMain's result becomes the exit status.
 */
#include "sourcescan_main.h"

int main(int argc, char** argv) { return SourceScanMain(argc, argv); }
