// The tip over a file box: the file's function and variable counts, for one
// build or build 2 against build 1. No window here.
#pragma once

#include <QString>

// Counts of one build; -1 where the build does not have them.
struct FileTipCounts {
    long long functions = -1, undetected = -1, globals = -1, statics = -1;
};

// Four lines (functions, functions without detected relations, global and
// static variables), the labels padded to the widest in CP932 bytes; with
// build 2 its counts right-aligned, then build 1's in brackets.
QString FileNodeTipText(const FileTipCounts& build1, const FileTipCounts* build2);
