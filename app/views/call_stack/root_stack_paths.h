// The largest call paths through one function (the root) with their stack
// totals, counted as the whole-program chains count them. Each is made of a
// caller half (outermost caller down to the root) and a callee half (root
// down to the deepest callee); the largest halves of each side are found by a
// bounded search and go as runs of node ids into flat work files, and only
// small index records stay in memory. A row reads its path back from the files.
// No widgets here: the stack usage view owns one of these and runs it on its
// worker thread.
#pragma once

#include "callgraph/whole_program_stack_paths.h"
#include "views/call_stack/call_stack_path_set.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class CGraphAttribute;
class CGraphNode;
class HalfReader;

// One half path in a work file.
struct StackUseFile_PathOne {
    std::int32_t fileNo = 0;
    std::int32_t stackTotal = 0;  // root included
    std::int32_t nodeCount = 0;   // root included
    std::int64_t offset = 0;      // of its first id in the file
    bool operator==(const StackUseFile_PathOne&) const = default;
};

// One complete path of the list: a caller half joined to a callee half.
struct CallStackUseFile_Both {
    std::int32_t stackSum = 0;
    std::int32_t nodeSum = 0;
    std::int32_t prevIndex = -1;
    std::int32_t nextIndex = -1;
    std::int32_t prevTake = -1;  // -1 the whole half, else its last position taken
    std::int32_t nextTake = -1;
    bool operator==(const CallStackUseFile_Both&) const = default;
};

struct PathFileSet {
    std::filesystem::path folder;
    std::vector<StackUseFile_PathOne> index;
};

inline constexpr const char* kPrevExtension = ".stackpath_prev";
inline constexpr const char* kNextExtension = ".stackpath_next";

// "<folder>/<number><extension>"
std::filesystem::path PathFileName(const std::filesystem::path& folder, int fileNo, const char* extension);

class StackPathSearch {
public:
    StackPathSearch();
    ~StackPathSearch();
    StackPathSearch(const StackPathSearch&) = delete;
    StackPathSearch& operator=(const StackPathSearch&) = delete;

    // ---- set by the owner before MakePathList
    CGraphAttribute* graph = nullptr;  // the root's graph, for stack sizes
    CGraphNode* root = nullptr;
    int callerLimit = -1;  // negative: unlimited; L keeps halves at L nodes or fewer
    int calleeLimit = -1;
    bool comparison = false;
    std::function<bool()> cancelled;       // polled before each step; none: never
    std::function<bool()> askGoOn;         // the ten-million question; true goes on; none: goes on
    std::size_t questionThreshold = 10000001;
    std::size_t pathsPerFile = 500000;
    // The halves kept per side, the largest found within the link budget
    // (callee links visited per side, 0: no limit): the list joins them.
    std::size_t halvesKept = 128;
    std::int64_t linkBudget = 4000000;
    // A project restore keeps the restored list (unless the project is of version "2.0").
    bool keepRestored = false;
    std::string projectVersion;
    std::function<void(const std::string&)> log;

    // ---- results
    PathFileSet prev, next;
    std::vector<CallStackUseFile_Both> list;  // largest stack first
    std::uint64_t visits[2] = {0, 0};         // search calls, callers and callees
    std::int32_t deepest[2] = {0, 0};
    bool budgetSpent = false;  // a side stopped at its link budget: larger paths may be missing

    // 1 done, 0 no paths (a flagged root of a comparison), 2 cancelled,
    // 3 a path file not creatable or the question declined, -1 a path file
    // not readable or memory exhausted while joining.
    int MakePathList(const std::filesystem::path& folder);

    // The path of list entry `row`; false (out untouched) when there is no
    // such row or a file does not open.
    bool GetPathNodes(std::size_t row, CallStackPath& out) const;

    // Whether restored indexes and list fit together and lie within their files.
    bool RestoredListFits(std::string& why) const;
    // Closes the files GetPathNodes keeps open (they are about to be replaced).
    void ForgetReadBack();

private:
    // The largest halves of one side into its files: 1, 2 cancelled, 3 not written or declined.
    int SearchHalves(bool callers);
    bool WritePath(CallStackPath& path, PathFileSet& set, bool callers);
    int Join(CGraphNode& root);
    // The files and the two buffers of the repeat check.
    struct SameCheck {
        HalfReader& prevFiles;
        HalfReader& nextFiles;
        std::vector<std::uint64_t> a, b;
        // Hashes that tell most different halves apart without their ids
        // (empty: none made): per caller half; per callee half and position,
        // of the half up to there, the half's first at nextStarts[j].
        std::vector<std::uint64_t> prevPrints, nextPrints;
        std::vector<std::size_t> nextStarts;
    };
    void MakePrints(SameCheck& check) const;
    bool IsSamePath(const CallStackUseFile_Both& a, const CallStackUseFile_Both& b, SameCheck& check) const;
    bool Cancelled() const { return cancelled && cancelled(); }
    bool OpenWriteFile(const PathFileSet& set, const char* extension);
    void CloseWriteFile();

    std::FILE* write_ = nullptr;
    std::int64_t writeOffset_ = 0;  // bytes written to write_ (no ftell per path)
    int fileNo_ = 0;
    std::size_t perFile_ = 0;
    bool writeBroken_ = false;  // a later file did not open: nothing more is written
    bool asked_ = false;
    // The files rows are read back from, kept open between rows (drawing
    // asks row by row); the lock serialises the GUI and a report worker.
    mutable std::mutex readBackLock_;
    mutable std::unique_ptr<HalfReader> readBack_[2];
};

// Reads one half from an open path file: nodeCount ids when take is
// negative, else take + 1; false when the file holds fewer.
bool ReadPath(std::FILE* file, const StackUseFile_PathOne& record, std::vector<std::uint64_t>& out, int take);

// ---- the project files, Boost binary archives holding one vector each.
// Loads throw on a damaged, truncated or foreign file and leave the vector
// as it was; a count the bytes left cannot hold is refused before anything
// is allocated. Saves go through a temporary file: a failed save keeps the
// old file and throws.
void SavePathIndex(const std::filesystem::path& file, const std::vector<StackUseFile_PathOne>& index);
void LoadPathIndex(const std::filesystem::path& file, std::vector<StackUseFile_PathOne>& index);
void SavePathList(const std::filesystem::path& file, const std::vector<CallStackUseFile_Both>& list);
void LoadPathList(const std::filesystem::path& file, std::vector<CallStackUseFile_Both>& list);
void SaveStackPathListFile(const std::filesystem::path& file, const std::vector<CallStackPath>& paths);
void LoadStackPathListFile(const std::filesystem::path& file, std::vector<CallStackPath>& paths);

// How the search that made a StackUseAll list ended, in a small UTF-8 text
// file of its own beside it (older files stay as they are; a project without
// it is one whose search finished or one saved before the file was written).
// Lines "key value": a first line "StackSearchOutcome 1", then complete,
// linkBudget, upperBound, longestAcyclic and largestFound. The save goes
// through a temporary file and throws on failure; the load throws on a
// damaged file (an unknown first line, a missing key, a number that does not
// read) and leaves `outcome` as it was.
inline constexpr const char* kStackSearchOutcomeFile = "StackUseAllSearch";
void SaveStackSearchOutcome(const std::filesystem::path& file, const StackSearchOutcome& outcome);
void LoadStackSearchOutcome(const std::filesystem::path& file, StackSearchOutcome& outcome);

// The project copy of the stack usage view. Save: the path folder's files
// and the non-empty index and list files into the project subfolder. Load:
// the subfolder's files (but idx_*, checkednode*) into the path folder, then
// the index and list files; true when "stackpath_both" was there. Errors go
// to `log` with the file's path; nothing is thrown.
void SaveStackPathCopy(const std::filesystem::path& pathFolder, const std::filesystem::path& projectSub,
                       const StackPathSearch& search, const std::function<void(const std::string&)>& log);
// A file that does not read is handed to `reportDamaged`; then nothing
// is loaded and the answer is false.
bool LoadStackPathCopy(const std::filesystem::path& projectSub, const std::filesystem::path& pathFolder,
                       StackPathSearch& search, const std::function<void(const std::string&)>& log,
                       const std::function<void(const std::filesystem::path&, const std::string&)>& reportDamaged = {});
