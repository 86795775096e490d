#pragma once

#include <cstdio>
#include <string>

bool IsDirectoryPath(const std::string& path);

// fopen(path, "r") that refuses folders, which Linux lets fopen open.
std::FILE* OpenSourceForReading(const std::string& path);
