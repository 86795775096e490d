/*
 * Opens the modal selection list once per case, sends it a row click or Escape from inside, and
 * checks what it reports once closed.
 */
#include "shell/project_services.h"


#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(SelectionList, PickOnlyByClick) {
    struct Case {
        int click;  // row clicked, -1 for Escape
        int index;
        // Row 0 is a case of its own because a pick of it must differ from no pick, -1.
        QString text;
    } cases[] = {{1, 1, "/b/two.c"}, {0, 0, "/a/one.c"}, {-1, -1, ""}};
    for (const auto& c : cases) {
        CSelectionListDlg dialog;
        for (const char* t : {"/a/one.c", "/b/two.c", "/c/three.c"}) dialog.AddItem(QString::fromUtf8(t));
        // Queued before DoModal, which blocks: the timer fires in the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            QListWidget* list = dialog.List();
            if (c.click < 0) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            // Moving the current row alone is no pick.
            list->setCurrentRow(2);
            // visualItemRect gives viewport coordinates, so the click goes to the viewport.
            const QRect r = list->visualItemRect(list->item(c.click));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.PickedIndex(), c.index);
        EXPECT_EQ(dialog.PickedText(), c.text);
        EXPECT_FALSE(dialog.isVisible());
    }
}
