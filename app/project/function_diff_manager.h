// The source analysis manager: SourceScan runs over the sources of the loaded
// builds, the comparison switches, the source list and the
// function-difference table the views ask.
#pragma once

#include "project/sourcescan_run.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QWidget;
struct ProgressThreadContext;
class CZpProgram;
struct ZpMacro;
struct ZpMacroTable;
using ZpMacroMap = std::map<std::string, ZpMacroTable>;

// One compared pair: the function node in build 1 and in build 2.
struct FunctionDifferenceEntry {
    std::uint64_t id1 = 0;
    std::uint64_t id2 = 0;
    std::uint8_t flag = 0;  // 1: the sources differ

    bool operator==(const FunctionDifferenceEntry&) const = default;
};

// Unique by the build-1 id, non-unique by the build-2 id.
class FunctionDifferenceTable {
public:
    // False (nothing added) when the build-1 id is already there.
    bool Insert(const FunctionDifferenceEntry& entry) {
        if (!m_by1.emplace(entry.id1, entry).second) return false;
        m_by2.emplace(entry.id2, entry.id1);
        return true;
    }
    const FunctionDifferenceEntry* FindByBuild1(std::uint64_t id1) const {
        auto it = m_by1.find(id1);
        return it == m_by1.end() ? nullptr : &it->second;
    }
    std::vector<const FunctionDifferenceEntry*> FindByBuild2(std::uint64_t id2) const {
        std::vector<const FunctionDifferenceEntry*> found;
        auto [b, e] = m_by2.equal_range(id2);
        for (auto it = b; it != e; ++it) found.push_back(&m_by1.at(it->second));
        return found;
    }
    std::size_t size() const { return m_by1.size(); }
    bool empty() const { return m_by1.empty(); }
    void clear() {
        m_by1.clear();
        m_by2.clear();
    }
    // In ascending order of the build-1 id.
    std::vector<FunctionDifferenceEntry> Entries() const {
        std::vector<FunctionDifferenceEntry> all;
        all.reserve(m_by1.size());
        for (const auto& [id, e] : m_by1) all.push_back(e);
        return all;
    }
    bool operator==(const FunctionDifferenceTable& o) const { return m_by1 == o.m_by1; }

private:
    std::map<std::uint64_t, FunctionDifferenceEntry> m_by1;
    std::multimap<std::uint64_t, std::uint64_t> m_by2;
};

// One source to analyse.
struct SourceListEntry {
    std::uint64_t sourceNodeId = 0;
    std::uint64_t sourceNameId = 0;  // its recorded path; names the macro file
    std::string localPath;           // the file SourceScan reads
    std::uint8_t build = 0;          // 0 build 1, 1 build 2

    bool operator==(const SourceListEntry&) const = default;
};

// Function matching and the comparison of two functions' texts, which live
// elsewhere; the manager calls them through these.
struct FunctionMatching {
    // The matched node's name id, or 0; sets the record's node id. The
    // record's text is a C# declaration or one of a C or C++ source.
    std::function<std::uint64_t(CZpProgram& program, AnalyzedFunctionRecord& record, bool csharpSource)>
        matchFunction;
    // The S and V lines of one output.
    std::function<bool(CZpProgram& program, std::uint64_t sourceNodeId, std::uint64_t sourceNameId,
                       std::string_view output)>
        matchScopes;
    // 1 when the two functions' sources differ.
    std::function<std::uint8_t(const AnalyzedFunctionRecord& r1, const AnalyzedFunctionRecord& r2,
                               const std::list<CommentBlock>& c1, const std::list<CommentBlock>& c2)>
        checkDiff;
};

class FunctionDiffManager {
public:
    static FunctionDiffManager& Instance();
    ~FunctionDiffManager();

    // Re-reads the five switches (176/804 and its sub-items); true when any changed.
    bool ReadDiffOptions();
    bool SourceComparison() const { return m_compareSources; }
    bool CompareSources() const { return m_compareSources; }
    bool WordUnit() const { return m_wordUnit; }
    bool CompareHeader() const { return m_compareHeader; }
    bool CompareInnerComments() const { return m_compareInnerComments; }
    bool CompareMacros() const { return m_compareMacros; }

    // 1 the pair differs, 0 it does not, -1 not in the table.
    int GetDiffFlag(std::uint64_t id1, std::uint64_t id2) const;
    // A copy: the manager thread may replace the table meanwhile.
    FunctionDifferenceTable Table() const;
    void ReplaceTable(FunctionDifferenceTable table);
    // Test and load helper: one row.
    void SetDiffFlag(std::uint64_t id1, std::uint64_t id2, int flag);

    // The folders of the last folder run: {build 1, build 2}; empty before one.
    const std::vector<std::pair<QString, QString>>& RootPairs() const { return m_roots; }
    void SetRootPairs(std::vector<std::pair<QString, QString>> roots) { m_roots = std::move(roots); }

    std::vector<SourceListEntry>& SourceList() { return m_sourceList; }
    // FuncDiffInfo.dat, SourceScanList.dat and SourceScanListIndex.dat of the
    // project folder: the table, the source list and the file selection's
    // committed choice. Saving raises std::filesystem::filesystem_error
    // naming the file that failed.
    bool SaveResultFiles(const std::string& folder);
    bool LoadResultFiles(const std::string& folder);

    // Folder run over both roots (an empty root 2: build 1 alone).
    bool AnalyzeAll(QWidget* parent, const QString& root1, const QString& root2, bool clearSkippedFolders,
                    bool cancelable);
    // List run over the source list; false at once without build 2 or compareSources.
    bool ReanalyzeAll(QWidget* parent, bool cancelable);
    // Pair run: one source of each build; the results go to the destinations.
    bool SourceScans(QWidget* parent, std::uint64_t source1, std::uint64_t source2, FunctionRecordMap* records1,
                     FunctionRecordMap* records2, std::list<CommentBlock>* comments1,
                     std::list<CommentBlock>* comments2, MacroFunctionMap* macros1, MacroFunctionMap* macros2);

    // The definition in force at that line; empty before the macro information was made.
    ZpMacro GetMacroDefinitionAt(int build, std::uint64_t sourceNameId, std::int32_t line,
                                 const std::string& macroName);

    // Switches, table, roots, list and skipped folders as at start-up.
    void Reset();

    // Where SourceScan is: <program folder>/sourcescan unless set.
    void SetSourceScanProgram(std::string path) { m_program = std::move(path); }
    std::string SourceScanProgram() const;
    FunctionMatching& Matching() { return m_matching; }

    // Whether a source of a list or pair run can be analysed, and its file.
    bool ResolveAnalysisSourcePath(int build, std::uint64_t sourceNameId, std::string& localPath);
    // The recorded path of a name id, case preserved.
    static std::string RecordedPath(int build, std::uint64_t sourceNameId);

    // For the workers of a run.
    std::mutex& RecordLock() { return m_recordLock; }
    std::mutex& CommentLock() { return m_commentLock; }
    std::mutex& MacroFunctionLock() { return m_macroFunctionLock; }
    // The file a source of the current run was read from; empty when none.
    std::string LocalPathOf(int build, std::uint64_t sourceNameId) const;
    // The macro in force at the line of a recorded source, from the build's macro information.
    ZpMacro MacroDefinition(int build, const std::string& recordedPath, std::int32_t line,
                            const std::string& macroName) const;

private:
    FunctionDiffManager();
    struct Impl;
    friend struct Impl;

    int RunManager(ProgressThreadContext* context);
    bool RunUnderDialog(QWidget* parent, bool cancelable, bool confirm, const char* operation);
    void PrepareMacroInfo();

    mutable std::mutex m_tableLock;
    std::mutex m_recordLock, m_commentLock, m_macroFunctionLock;

    FunctionDifferenceTable m_table;
    bool m_compareSources = false;
    bool m_wordUnit = false;
    bool m_compareHeader = false;
    bool m_compareInnerComments = false;
    bool m_compareMacros = false;
    std::vector<std::pair<QString, QString>> m_roots;
    std::vector<SourceListEntry> m_sourceList;
    std::string m_program;
    FunctionMatching m_matching;
    std::unique_ptr<Impl> m_impl;
};

// Gives the manager's runs the function matching and the text comparison.
void InstallFunctionMatching(FunctionDiffManager& manager);
