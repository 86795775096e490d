// Settings files in the INI form, with the Windows profile semantics: section
// and key names match without regard to case, values are stored as written
// (no escaping), every write goes straight to the file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// $XDG_CONFIG_HOME/Quarrin, or ~/.config/Quarrin when it is unset or relative.
std::filesystem::path ConfigFolder();

class ProfileFile {
public:
    // The file need not exist; it and its folder are made on the first write.
    explicit ProfileFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // Values are read with the blanks around them removed.
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback = {});
    // The decimal number the value begins with (0 when it begins with none);
    // `fallback` when the key is missing.
    int GetInt(std::string_view section, std::string_view key, int fallback);

    // False when the file cannot be written, or a name or value would not
    // read back (line breaks; "=" in a key; "]" in a section name).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // Several keys of one section at once, in order, with one write of the
    // file (none when nothing changes); an empty optional deletes its key.
    // False when a pair is refused as WriteString refuses it (the others are
    // still written) or the file cannot be written.
    bool WriteValues(std::string_view section,
                     const std::vector<std::pair<std::string, std::optional<std::string>>>& values);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    // Names as first written in the file, each once.
    std::vector<std::string> Sections();
    std::vector<std::string> Keys(std::string_view section);

    // While held, writes change the lines kept here and the file is written
    // once, by Release: the held edits made again, in order, on the file as
    // it is then, so one flush where a run of writes made one each. Reads
    // see the held lines. False when that write fails.
    void Hold() { held_ = true; }
    bool Release();
    // Release on the profile writer's thread, so the caller does not wait for
    // the disk. Files handed over are released one at a time, in the order
    // handed over; until then every read or write of the same path waits for
    // them (see WaitForProfileWrites), so nothing older lands after a newer one.
    static void ReleaseLater(ProfileFile file);

    struct Line {
        std::string text;     // the line as it stands in the file
        std::string section;  // for a section header: the name
        std::string key;      // for a value line: the key ...
        std::string value;    // ... and the value, both trimmed
        enum Kind { Other, Header, Value } kind = Other;
    };

private:
    void Refresh();
    bool Save(const std::vector<Line>& lines);
    // Kept while held, for the write at Release.
    void Record(std::function<void(std::vector<Line>&)> edit);

    std::filesystem::path path_;
    std::vector<Line> lines_;
    // What the file was when last read, to notice other writers.
    bool loaded_ = false;
    bool readable_ = true;  // a file we cannot read is never overwritten
    bool held_ = false;
    bool pending_ = false;  // held lines not yet written
    std::vector<std::function<void(std::vector<Line>&)>> edits_;
    long long stamp_ = -1;
    long long size_ = -1;
    unsigned long long inode_ = 0;
};

// Returns once every file handed to ReleaseLater so far is written: the
// process's exit waits so (a normal exit by itself; a straight exit has to
// call this first).
void WaitForProfileWrites();
// The same, for the writes of one path only.
void WaitForProfileWrites(const std::filesystem::path& path);

}  // namespace platform
