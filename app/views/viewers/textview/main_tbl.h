#pragma once

#include <QString>

#include <memory>

class QWidget;
class ProgCtrl;
class ListingProgram;

// One listing table: the temporary listing file of this process, and the
// controller of the listings shown through it.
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
