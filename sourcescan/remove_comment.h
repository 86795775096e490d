#pragma once

#include <string>

// Removes comments from one directive line in place; a block comment still
// open at the end cuts the line there.
void RemoveComment(std::string& text);
