// The listing controller of one main frame: a pool of source tables and the
// disassembly table, the source path resolution and the last listing error.
#pragma once

#include "views/viewers/listing/prog_tbl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZpSourceFolderList;

// What the controller needs of the windows around it; each may stay unset.
struct ListingHooks {
    // A message box with the string-table text (OK only).
    std::function<void(int stringId)> message;
    // A Yes/No question; unset answers No.
    std::function<bool(int stringId)> askYesNo;
    // The source file dialog: the chosen path, or empty with cancelled set.
    std::function<std::string(const std::string& proposed, const std::string& folder, int titleKind,
                              bool& cancelled)>
        chooseSource;
    // The project workspace folder (option 132/137).
    std::function<std::string()> workspaceFolder;
    // The label column option 162/163.
    std::function<std::string()> labelOption;
    // The source root folder the project names for a build (options 132/9080
    // and 132/9083); empty when none is set.
    std::function<std::string(bool build1)> sourceRoot;
    // The folder search below the source folders; empty when not found.
    std::function<std::string(const std::string& fileName)> searchFolders;
    // The view of a file (empty: the active program view): listing kind,
    // caret line, tag and the text of that line's label. False for none.
    struct ViewState {
        std::string file;
        int kind = 0;
        int caret = 0;
        std::string tag;
    };
    std::function<bool(const std::string& file, ViewState& state)> viewState;
};

inline constexpr int kViewPositionNotFound = 64673;

class ProgCtrl {
public:
    // pseudoName: the disassembly pseudo-file's name; pseudoPath its file.
    ProgCtrl(std::string pseudoName, std::string pseudoPath, unsigned sourceTables = 256, unsigned asmTables = 1);
    ~ProgCtrl();
    ProgCtrl(const ProgCtrl&) = delete;
    ProgCtrl& operator=(const ProgCtrl&) = delete;

    void SetPrograms(ListingProgram* build1, ListingProgram* build2);
    ListingProgram* GetProgram(const std::string& tag) const;
    ListingHooks& Hooks() { return m_hooks; }
    ZpSourceFolderList& SourceFolders() { return *m_folders; }
    const std::string& PseudoName() const { return m_pseudoName; }
    // The name stands for the disassembly listing.
    bool IsPseudoName(const std::string& name) const;
    int LabelWidth() const;

    ProgTbl* FindTblOfFile(const std::string& file, const std::string& tag, std::uint64_t pathId = 0);
    ProgTbl* FindTblOfAdr(std::uint64_t address, bool skipSources, const std::string& tag);
    ProgTbl* OpenTblOfFile(const std::string& file, const std::string& tag, std::uint64_t pathId, int kind, int line);
    ProgTbl* OpenTblOfAdr(std::uint64_t address, int kind, bool skipSources, const std::string& tag, bool keep);
    ProgTbl* MakeTblOfFile(const std::string& file, const std::string& tag, std::uint64_t pathId);
    ProgTbl* MakeTblOfAdr(std::uint64_t address, bool skipSources, const std::string& tag, bool page = true);
    // The instructions of the one function at the address, with no page of
    // the listing read first (a page near the listing's end runs out of it,
    // which the library logs as an error).
    ProgTbl* OpenFuncTblOfAdr(std::uint64_t address, const std::string& tag);
    int ReleaseTblOfAdr(std::uint64_t address);
    int ReleaseTblOfFile(const std::string& file, const std::string& tag);
    int GetViewPosition(const std::string& file, int& line, std::uint64_t& address);

    // Source path resolution.
    std::string ResolveSourcePath(const std::string& tagged, bool dialog, bool* cancelled, bool learn, int titleKind);
    int GetSrcLineOfAdr(std::uint64_t address, std::string& source, std::uint64_t& pathId, int& line,
                        const std::string& tag, int mode, bool learn);
    int GetSrcInfo(const std::string& source, ListingSrcInfo& info, ListingProgram* program);
    int CheckSrcOfTbl(const std::string& file, const std::string& tag);
    static int SplitCommonTail(const std::string& recorded, const std::string& local, std::string& recordedPrefix,
                               std::string& localPrefix);
    int LearnPathPair(const std::string& recordedPrefix, const std::string& localPrefix, const std::string& tag);

    // The last listing error.
    int errorCode = 0;
    std::uint64_t failedAddress = 0;

    unsigned SourceTableCount() const { return unsigned(m_src.size()); }
    ProgTbl& SourceTable(unsigned i);
    bool SourceSlotInUse(unsigned i) const { return m_srcState[i] != 0; }
    ProgTbl& AsmTable(unsigned i) { return *m_asm[i]; }

private:
    std::string m_pseudoName, m_pseudoPath;
    std::vector<int> m_srcState, m_asmState;
    std::vector<std::unique_ptr<ProgTbl>> m_src, m_asm;
    std::unique_ptr<ZpSourceFolderList> m_folders;
    // Every folder below a build's source root, listed once per root.
    struct RootFolders {
        std::string root;
        std::unique_ptr<ZpSourceFolderList> folders;
    };
    RootFolders m_roots[2];
    ZpSourceFolderList* FoldersBelowRoot(const std::string& root, bool build1);
    ListingProgram* m_build1 = nullptr;
    ListingProgram* m_build2 = nullptr;
    ListingHooks m_hooks;
};

// name "@@" tag; unchanged when the name holds "@@" or the tag is empty.
std::string MakeTaggedPath(const std::string& name, const std::string& tag);
// The part before the first "@@" and the rest.
void SplitTaggedPath(const std::string& text, std::string& path, std::string& tag);
