// The project's window-state files: PaneVisibleState.dat, ".programviewinfo",
// ".diffviewinfo" and NodeRelation.dat. Little-endian; every length read
// from a file is bounded by the bytes that are left.
#pragma once

#include "core/zep_notify_param.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PaneStateRecord {
    std::uint32_t id = 0;
    bool open = false;
    bool selected = false;
};

// "4.0" padded with NUL to 10 bytes, then 8 bytes per pane.
QByteArray EncodePaneVisibleState(const std::vector<PaneStateRecord>& panes);
// Complete records in file order; false when not even the version field is there.
// damage, when given, receives what shows the bytes are not as a save wrote them.
bool DecodePaneVisibleState(const QByteArray& bytes, std::vector<PaneStateRecord>& panes, QString* damage = nullptr);

struct ProgramViewEntry {
    QString name;
    std::uint32_t position = 0;
    bool build1 = true;
};
// False for a wrong version; a cut record is dropped, earlier ones kept.
bool DecodeProgramViewInfo(const QByteArray& bytes, std::vector<ProgramViewEntry>& entries);
QByteArray EncodeProgramViewEntry(const ProgramViewEntry& entry);

struct DiffDisAsmEntry {
    QString name1, name2;
    std::uint64_t position1 = 0, position2 = 0;
    std::uint32_t extra1 = 0, extra2 = 0;
};
struct DiffViewRecords {
    struct Source {
        QString path1, path2;
        int line = 0;  // 1-based
        std::uint32_t state = 0;
    };
    std::vector<Source> sources;
    std::vector<DiffDisAsmEntry> functions;
};
bool DecodeDiffViewInfo(const QByteArray& bytes, DiffViewRecords& records);
// Kind 0 with a 0-based line, or a disassembly record.
QByteArray EncodeDiffViewSource(const QString& path1, const QString& path2, std::uint32_t line0);
QByteArray EncodeDiffViewFunction(const DiffDisAsmEntry& entry);

// The scramble of NodeRelation.dat: the count is rotated left by
// kNodeRelationLengthRotation bits within 32 and complemented; every byte is
// rotated left by kNodeRelationByteRotation bits within 8 and complemented.
inline constexpr unsigned kNodeRelationLengthRotation = 13;
inline constexpr unsigned kNodeRelationByteRotation = 3;
QByteArray EncodeNodeRelationRules(const std::vector<std::string>& rules);
std::vector<std::string> DecodeNodeRelationRules(const QByteArray& bytes, QString* damage = nullptr);

// Files.
bool ReadWholeFile(const QString& path, QByteArray& bytes);
QString ProgramViewInfoPath(const QString& projectFolder);
QString DiffViewInfoPath(const QString& projectFolder);
// How the program and difference views save themselves: one record appended
// to the file, which is created when missing and begun with the version word
// 1 when empty. False when the file cannot be opened or written.
bool AppendViewStateRecord(const QString& path, const QByteArray& record);
