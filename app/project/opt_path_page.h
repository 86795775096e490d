// The page that edits the folders searched for source files.
#pragma once

#include "project/edit_list_box.h"
#include "core/zep_view.h"

#include <QString>

#include <vector>

class CRecursiveCheck;
class QFileDialog;

inline constexpr int kSourceFolderSlots = 2048;

struct SourceFolderSlot {
    QString text;
    int position = 0;
};

class COptPathListBox : public CXTEditListBoxEx {
    Q_OBJECT
public:
    using CXTEditListBoxEx::CXTEditListBoxEx;
    void BrowsePath() override;
    // The browser while it is shown (tests reach its check box through it).
    static QFileDialog* ActiveBrowser();
};

class COptPathPage : public ZEPDialogBase {
    Q_OBJECT
public:
    COptPathPage();
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override { OnOK(); }
    void reject() override { done(2); }
    void OnOK();
    COptPathListBox* List() const { return m_list; }
    int LoadedCount() const { return m_count; }

private:
    friend void LoadSourceFolderTable(COptPathPage& page);
    COptPathListBox* m_list = nullptr;
    std::vector<SourceFolderSlot>* m_table = nullptr;
    int m_count = 0;
};

void LoadSourceFolderTable(COptPathPage& page);
