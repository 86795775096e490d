#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QWidget;
class ProgCtrl;
class ListingProgram;

// One listing table: the temporary listing file of this process, and the
// controller of the listings shown through it.
// The saved name of a disassembly shown through the temporary listing: the
// listing's name with the address under the cursor after '#', e.g.
// "~tempasm123.tmp#0x8000"; older code reads it as a source that is gone.
QString TemporaryListingRecordName(const QString& listingName, std::uint64_t address);
// True for a temporary listing's name, saved by any process; the address,
// when the name holds one, goes to address (else 0).
bool ParseTemporaryListingName(const QString& name, std::uint64_t* address);

class MainTbl {
public:
    MainTbl();
    void Init(QWidget* owner);
    ~MainTbl();
    QWidget* owner = nullptr;
    QString shortName;  // file name with ".tmp" appended
    QString path;
    QString text;  // the build tag last asked for
    std::unique_ptr<ProgCtrl> ctrl;
    std::unique_ptr<ListingProgram> programs[2];
};
