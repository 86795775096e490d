// Where LoadFileBytes takes a file's bytes from on the calling thread. A
// reader that has a folder in memory already (read ahead, and checked)
// answers for it, so that no file of it is read twice; none: the disk.
#pragma once

#include <string>

namespace platform {

// Gives the whole file as LoadFileBytes does; false when it is missing.
using FileSource = bool (*)(const std::string& path, std::string& out);

void SetThreadFileSource(FileSource source);
FileSource ThreadFileSource();

}  // namespace platform
