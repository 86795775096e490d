// The options files on disk: wide XML archives of the serialization
// library, UTF-8 in the file. The archive code stays in the .cpp.
#pragma once

#include "project/option_rows.h"

#include <QString>

// All rows of the file, read before any is used. Raises the archive's
// exceptions for a file that does not parse and
// std::filesystem::filesystem_error for one that cannot be read.
OptionRows ReadOptionFile(const QString& path);
// Replaces the file whole (platform/atomic_file); raises as ReadOptionFile.
void WriteOptionFile(const QString& path, const OptionRows& rows);
