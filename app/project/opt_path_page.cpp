#include "project/opt_path_page.h"

#include "controls/history.h"
#include "controls/recursive_check.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "zp_source_folder.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::vector<SourceFolderSlot>& FolderTable() {
    static std::vector<SourceFolderSlot> table(kSourceFolderSlots);
    return table;
}

QPointer<QFileDialog> g_browser;

const QString kRootKey = QStringLiteral("COptPathListBox::pcRootDir");

}  // namespace

void LoadSourceFolderTable(COptPathPage& page) {
    std::vector<SourceFolderSlot>& table = FolderTable();
    page.m_table = &table;
    int i = 0;
    for (ZpSourceFolderNode* n = ZpSourceFolders().First(); n; n = n->next) {
        if (n->flag == 2) continue;
        // One limit for loading and for OK, so a full list survives a change.
        if (i >= kSourceFolderSlots) {
            ZepMessageBox(61222u, ZEP_MB_OK);
            break;
        }
        const QString path = QString::fromStdString(n->folder);
        const qsizetype lt = path.indexOf(u'<');
        const QString shown = lt < 0 ? path : path.left(lt);
        QString stored;
        if (n->flag == 1) {
            stored = lt < 0 ? shown + (shown.endsWith(u'/') ? QStringLiteral("*") : QStringLiteral("/*")) : shown;
        } else {
            if (i >= 2 && shown == table[size_t(i - 1)].text) continue;
            stored = shown;
        }
        table[size_t(i)] = {stored, i};
        ++i;
    }
    page.m_count = i;
}

COptPathPage::COptPathPage() : ZEPDialogBase(319, nullptr) {
    setWindowTitle(QStringLiteral("パスの設定"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("ﾊﾟｽの設定"), this);
    auto* inner = new QVBoxLayout(group);
    m_list = new COptPathListBox(group);
    m_list->setObjectName(QStringLiteral("7551"));
    inner->addWidget(m_list);
    layout->addWidget(group, 1);
    layout->addLayout(MakeOkCancelRow([this] { OnOK(); }, true));
    resize(560, 360);
    LoadSourceFolderTable(*this);
}

bool COptPathPage::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    for (int i = 0; i < m_count; ++i) m_list->AddString((*m_table)[size_t(i)].text);
    m_list->Initialize(true);
    m_list->SetListEditStyle(QStringLiteral("&Path:"));
    return true;
}

void COptPathPage::OnOK() {
    int rows = m_list->GetCount();
    bool changed = false;
    if (rows > kSourceFolderSlots) {
        ZepMessageBox(61223u, ZEP_MB_OK);
        changed = true;
        rows = kSourceFolderSlots;
    }
    std::vector<SourceFolderSlot>& table = *m_table;
    for (int i = 0; i < rows; ++i) {
        const QString text = m_list->GetText(i);
        if (text.size() >= 256) {
            ZepMessageBox(61224u, ZEP_MB_OK);
            return;
        }
        if (text != table[size_t(i)].text) {
            table[size_t(i)] = {text, i};
            changed = true;
        }
    }
    if (rows != m_count) changed = true;
    if (changed) {
        ZpSourceFolderList& list = ZpSourceFolders();
        list.Clear();
        for (int i = 0; i < rows; ++i) list.Add(m_list->GetText(i).toStdString());
    }
    done(1);
}

QFileDialog* COptPathListBox::ActiveBrowser() { return g_browser.data(); }

void COptPathListBox::BrowsePath() {
    QString start = zep_history::LoadHistoryString(kRootKey);
    int ticked = 0;
    if (start.endsWith(QLatin1String("/*")) || start.endsWith(QLatin1String("\\*"))) {
        start.chop(start.size() > 2 ? 2 : 1);
        ticked = 1;
    }
    if (start.isEmpty()) start = QCoreApplication::applicationDirPath();

    QFileDialog browser(List()->window(), LoadTermString(134), start);
    browser.setOption(QFileDialog::DontUseNativeDialog, true);
    browser.setOption(QFileDialog::ShowDirsOnly, true);
    browser.setFileMode(QFileDialog::Directory);
    auto* check = new CRecursiveCheck(&browser);
    check->setObjectName(QStringLiteral("2000"));
    check->setText(LoadTermString(136));
    check->SetCheckState(ticked);
    if (auto* grid = qobject_cast<QGridLayout*>(browser.layout()))
        grid->addWidget(check, grid->rowCount(), 0, 1, grid->columnCount());
    g_browser = &browser;
    const int result = browser.exec();
    g_browser = nullptr;
    if (result != QDialog::Accepted || browser.selectedFiles().isEmpty()) return;
    QString path = browser.selectedFiles().first();
    if (check->GetCheckState()) path += path.endsWith(u'/') ? QStringLiteral("*") : QStringLiteral("/*");
    if (!path.isEmpty()) ReplaceCurrentRow(path);
    zep_history::SaveHistoryString(kRootKey, path);
}
