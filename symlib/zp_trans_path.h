// Translation of the source paths an object file recorded into local files,
// with rules that map a recorded folder prefix to a local folder or to a
// Mercurial/Subversion command that fetches the file into a fetch folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZpProgram;

class ZpPathPair {
public:
    ZpPathPair() = default;
    ZpPathPair(std::string recorded, std::string local, std::string command, int32_t isRepository)
        : recorded(std::move(recorded)), local(std::move(local)), command(std::move(command)),
          isRepository(isRepository) {}
    virtual ~ZpPathPair() = default;

    std::string recorded;  // recorded folder prefix, or "<empty>"
    std::string local;     // local folder of a folder pair
    std::string command;   // "@hg ..." or "@svn ..." of a repository pair
    int32_t isRepository = 0;
};

// What ParseVcsCommand finds in a repository command.
struct ZpVcsCommand {
    int kind = 0;  // 1 Mercurial, 2 Subversion, 0 invalid
    std::string text;    // the client's words
    std::string root;    // repository root (-R folder or file: address)
    std::string suffix;  // root-relative folder of the rule's prefix, "\" separated
};

class ZpTransSourcePath {
public:
    explicit ZpTransSourcePath(CZpProgram* program = nullptr) : m_program(program) {}
    virtual ~ZpTransSourcePath() = default;

    void AddPathPair(const std::string& recorded, const std::string& local, bool makeFull, bool isRepository);
    bool FindPathPair(const std::string& recorded, const std::string& local) const;
    bool GetPathPair(size_t index, std::string& recorded, std::string& target) const;
    size_t GetPairCount() const { return m_pairs.size(); }
    int SetPathPairs(const std::vector<std::string>& lines, const std::vector<std::string>& folders, int& failingLine);
    static int CheckPathPairLine(const std::string& line, const std::vector<std::string>& folders);
    bool GetSourceFolders(std::vector<std::string>& out) const;

    bool TranslatePath(const std::string& recorded, std::string& local);
    bool ToRecordedPath(const std::string& local, std::string& recorded);
    bool TranslateToLocal(const std::string& recorded, std::string& local);
    bool TranslateToRecorded(const std::string& local, std::string& recorded);

    bool FetchFromVcs(const std::string& recorded, const ZpPathPair& pair, std::string& localFolder);
    static ZpVcsCommand ParseVcsCommand(const std::string& command);

    std::string m_fetchFolder;
    std::string m_fetchSubFolder;
    std::vector<ZpPathPair> m_pairs;
    std::vector<ZpPathPair> m_translations;

protected:
    // The source path as the object file first spelled it; false when the
    // program has no such source. Tests replace it.
    virtual bool FindOriginalSourcePath(const std::string& recorded, std::string& original) const;

    CZpProgram* m_program = nullptr;
};
