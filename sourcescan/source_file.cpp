/*
 * Checks a path with stat before opening it; empty names and folders give a null stream.
 */
#include "source_file.h"

#include <sys/stat.h>

bool IsDirectoryPath(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* OpenSourceForReading(const std::string& path)
{
    if (path.empty() || IsDirectoryPath(path))
        return nullptr;
    return std::fopen(path.c_str(), "r");
}
