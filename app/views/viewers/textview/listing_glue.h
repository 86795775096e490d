// The listing controller of a main frame's listing holder: the builds, the
// pseudo-file and the dialogs it asks through.
#pragma once

#include <string>

class MainTbl;

void InitListingController(MainTbl& table);

// The source dialog's filter for the proposed file: its extension, then all files.
std::string SourceFileFilter(const std::string& proposed);
