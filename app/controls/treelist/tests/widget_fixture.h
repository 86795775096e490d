// Fixture of the widget tests: a shown control with one fixed test font.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "treelist_fixture.h"

namespace treelist::test {

// Qt keeps references to argc and argv for the life of the application, hence the statics. The
// platform variable is set before construction because Qt picks its platform plugin there; a later
// call finds qApp and returns the same object.
inline QApplication* App() {
    static int argc = 1;
    static char name[] = "tlw";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return static_cast<QApplication*>(qApp);
}

// Where tests leave pictures of the control for a person to look at.
inline QString OutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

class WidgetTest : public TreeListTest {
protected:
    // The font size is given in pixels, so text metrics do not follow the screen's DPI. The
    // wrapper is attached last because it needs the core of a widget that exists.
    void MakeWidget(uint32_t style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, int w = 400, int h = 200) {
        App();
        widget = std::make_unique<TreeListWidget>(&parent, style);
        QFont f(QStringLiteral("Noto Sans CJK JP"));
        f.setPixelSize(12);
        widget->setFont(f);
        widget->resize(w, h);
        widget->show();
        ctrl.Attach(widget->Core(), widget.get());
        tl.reset();
    }
    uint32_t Add(HTREEITEM parentItem, const std::u16string& text) {
        return uint32_t(ctrl.InsertItem(text.c_str(), parentItem));
    }
    QImage Grab() { return widget->viewport()->grab().toImage(); }
    TreeListData* W() { return widget->Core()->Data(); }
    // Takes an absolute row, not a screen line: with a 32 px header, 18 px rows and firstRow 1,
    // row 3 starts at 32 + 2 * 18 = 68.
    int RowTop(uint32_t row) { return int(W()->headerHeight) + int(row - W()->firstRow) * int(W()->rowHeight); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(widget.get(), key, mods); }

    std::unique_ptr<TreeListWidget> widget;
    CTreeListCtrl ctrl;
};

}  // namespace treelist::test
