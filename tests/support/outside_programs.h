// Outside programs and system files that tests use as oracles or inputs.
// Every test starts such a program only through Run, Output or Path here, and
// reads such a file only through File: the tables below name the package of
// scripts/install-deps' base list that installs each one, and base_list_test
// fails when one of them would be missing on a machine with only that list.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace outside {

struct Entry {
    const char* name;     // program: looked up on PATH; file: absolute path
    const char* package;  // Debian package of the base list that installs it
};

const std::vector<Entry>& Programs();
const std::vector<Entry>& Files();

// The program of that name on PATH. A name not in Programs(), or missing
// from PATH, fails the calling test and gives "".
std::string Path(const std::string& name);

// Runs argv (argv[0] a name of Programs(), never a path) with the program
// Path finds. An unknown or missing program, or one that cannot start, fails
// the calling test; the result then tells that nothing ran (exited false).
// Exit codes are the caller's to check.
platform::ProcessResult Run(const std::vector<std::string>& argv,
                            const platform::ProcessOptions& options = {});

// The standard output of Run(argv).
std::string Output(const std::vector<std::string>& argv);

// The path itself when it is in Files() and exists; otherwise the calling
// test fails and the answer is "".
std::string File(const std::string& path);

}  // namespace outside
