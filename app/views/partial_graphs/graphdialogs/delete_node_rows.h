// What the exclusion list dialog shows and exchanges, without widgets: the
// texts of a row, the CSV lines of the export and the look-up of the import.
#pragma once

#include "views/kits/graph/delete_node_list.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// Name, class in build 1, class in build 2 (comparison only).
struct DeleteNodeRowTexts {
    QString name, class1, class2;
    bool operator==(const DeleteNodeRowTexts&) const = default;
};
DeleteNodeRowTexts DeleteNodeRowText(std::uint64_t key, std::uint64_t symbolNodeId, bool comparison);

// The full text of a name id; empty for 0 or an unknown id.
QString NameIdText(std::uint64_t id);

// Every field in double quotes, inner quotes doubled, "," between them.
QString FormatQuotedCsvLine(const QStringList& fields);
// A line of quoted fields back; a doubled quote inside a field is one quote.
// Bare fields end at the next comma.
QStringList SplitQuotedCsvLine(const QString& line);
// Lines to the file's bytes: CP932, each ended by CR LF; a character the
// code page cannot hold becomes "?".
std::string CsvLinesToFileBytes(const QStringList& lines);
// The file's bytes back to lines (CR LF or LF).
QStringList FileBytesToCsvLines(const std::string& bytes);

// The symbol an imported line names (name, qualifier of build 1, qualifier
// of build 2); none when neither build knows it.
std::optional<DeleteNodeItem> LookUpImportedLine(const QStringList& fields, bool comparison);

// The rows of the exclusion list dialog: row i is key i of the display
// order, grey while its entry is marked excluded. Frozen, it shows no row,
// so that nothing reads the list while a worker changes it.
class DeleteNodeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DeleteNodeListModel(bool comparison, int columns, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void SetFrozen(bool frozen);
    // After the list changed.
    void Refresh();
    // The texts a row shows; empty for a row beyond the list or without entry.
    DeleteNodeRowTexts RowTexts(int row) const;
    QStringList RowFields(int row) const;

private:
    bool m_comparison;
    int m_columns;
    bool m_frozen = false;
};
