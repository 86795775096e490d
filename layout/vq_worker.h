// vq's worker: receives one graph through the exchange's shared views, lays
// it out and answers, until Quarrin's terminate event.
#pragma once

#include <chrono>
#include <string>

#include "layout/image/exchange_names.h"

namespace layout {

// 0 after the terminate event, -1 when an event or shared view cannot be
// opened.
int ConvertThread(const std::string& idText);

// The identifier text of a command line: trimmed, up to the first blank,
// then up to the first tab.
std::string IdentifierText(const std::string& commandLine);

}  // namespace layout
