// The listing controller of a main frame's listing holder: the builds, the
// pseudo-file and the dialogs it asks through.
#pragma once

class MainTbl;

void InitListingController(MainTbl& table);
