// The narrowing of the analysis to chosen candidates (classes or sources),
// kept across sessions in FileDeGrep.xml and its side file FileDeGrep.indexs.
#pragma once

#include "mpu_reader.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// One candidate: the node of build 1 and of build 2; either may be missing.
struct FileDeGrepCandidate {
    std::optional<ZpSymNode> node1;
    std::optional<ZpSymNode> node2;
};

struct FileDeGrepSelection {
    bool applied = false;
    bool namesOfBuild1 = true;  // the dialog lists build-1 names
    QString filter = QStringLiteral("*");
    std::vector<std::uint64_t> workingSelection;  // candidate indexes
    std::vector<std::uint64_t> appliedSelection;  // candidate indexes last applied
    std::vector<FileDeGrepCandidate> candidates;
    std::vector<std::pair<std::int64_t, std::int64_t>> savedPairs;  // node ids, -1 none; from loading
    std::vector<std::pair<std::uint64_t, std::uint64_t>> appliedIdPairs;
};

// The process-wide state.
FileDeGrepSelection& TheFileDeGrepSelection();

// The serialisation object of the state; it holds nothing of its own.
class CFileDeGrep_proj {
public:
    static CFileDeGrep_proj& Instance();

private:
    CFileDeGrep_proj() = default;
};

// Writes FileDeGrep.xml and the side file beside it, each whole or not at
// all; raises the archive's or the file system's error.
void SaveFileDeGrepData(CFileDeGrep_proj& object, const QString& xmlPath);
// False (nothing loaded) when FileDeGrep.xml is missing; a malformed file
// raises the archive's error. Without a side file the applied selection stays.
bool LoadFileDeGrepData(CFileDeGrep_proj& object, bool unused, const QString& xmlPath);

// The candidates of the loaded builds (1 or 2): GetDClasses's nodes, the
// same node of both builds paired, namespaces and kind 62 left out.
void BuildFileDeGrepCandidates(int builds);
// Hands the applied selection, through the saved pairs, to the programs.
void ApplyFileDeGrepSelectionOnOpen(int builds);
