// A view held as the partial frame holds it: frame window, splitter, tab
// widget, its stack, the view; and a count of the keyboard focus arriving at
// the frame window. The view is handed back to its owner at the end.
#pragma once

#include <QEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QWidget>

class HoldingFrame : public QObject {
public:
    HoldingFrame(QWidget* view, int width, int height) : view_(view) {
        auto* splitter = new QSplitter(&window);
        tabs_ = new QTabWidget(splitter);
        tabs_->addTab(view, QStringLiteral("tab"));
        window.resize(width, height);
        splitter->resize(width, height);
        window.installEventFilter(this);
        window.show();
    }
    ~HoldingFrame() override {
        tabs_->removeTab(0);
        view_->setParent(nullptr);
    }
    bool eventFilter(QObject*, QEvent* e) override { return focusArrivals += e->type() == QEvent::FocusIn, false; }

    QWidget window;
    int focusArrivals = 0;

private:
    QWidget* view_;
    QTabWidget* tabs_ = nullptr;
};
