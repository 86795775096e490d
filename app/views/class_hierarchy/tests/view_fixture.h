// What the view tests share: the offscreen application, the picture folder,
// observers that keep what reaches an id, mouse gestures on a canvas, and
// the probes of a grabbed picture.
#pragma once

#include "framework/term_strings.h"
#include "core/zep_payload.h"
#include "logging/log.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QTextLayout>

#include <any>
#include <string>
#include <vector>

namespace classtest {

// Creates the application on the first call and returns the same object afterwards, so a test can
// call it before touching a widget. When qApp already exists, the platform setting, the resources
// and the GUI thread attachment are skipped too.
inline QApplication* App() {
    // QApplication keeps a reference to argc and uses argv as long as it lives, so both need
    // static storage.
    static int argc = 1;
    static char name[] = "app_views_class_hierarchy_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        // Qt picks its platform plugin while the application is constructed; set later, the
        // variable would have no effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
    return static_cast<QApplication*>(qApp);
}

inline QString OutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

// Every payload that reaches an observer id, in order.
class Recorder : public ZEPObserver {
public:
    explicit Recorder(int id) : ZEPObserver(id) {}
    ~Recorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { got.emplace_back(int(id), payload); }
    template <ZEPNotifyID Id>
    std::vector<ZepPayloadType<Id>> All() const {
        std::vector<ZepPayloadType<Id>> out;
        // A payload that does not hold the type of the id yields null and is left out, so the
        // result can be shorter than the number of matching notifications.
        for (const auto& [n, p] : got)
            if (n == Id)
                if (const auto* t = ZepPayloadIf<Id>(p)) out.push_back(*t);
        return out;
    }
    std::vector<std::pair<int, std::any>> got;
};

// held is the button state after the event: it contains the button on a press and lacks it on a
// release. sendEvent delivers synchronously, so the event can live on the stack.
inline void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// The moves name no button as their cause but report the left one as held. A drag from (10,10) to
// (50,30) passes through (30,20).
inline void Drag(QGraphicsView* view, QPoint from, QPoint to) {
    QWidget* vp = view->viewport();
    Send(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(vp, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Send(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

inline void Click(QGraphicsView* view, QPoint at) {
    QWidget* vp = view->viewport();
    Send(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(vp, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The second press arrives as the double-click event, the order in which Qt itself reports a
// double click.
inline void DoubleClick(QGraphicsView* view, QPoint at) {
    Click(view, at);
    Send(view->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Send(view->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

inline void RightClick(QGraphicsView* view, QPoint at) {
    Send(view->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Send(view->viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
}

// The viewport point of a scene point.
inline QPoint At(QGraphicsView* view, QPointF scene) { return view->mapFromScene(scene); }

// Compares channel by channel with an inclusive limit and ignores alpha: at 8, 128 matches 136 but
// not 137.
inline bool Near(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel in the rectangle has the colour.
inline bool HasColour(const QImage& image, QRect r, QColor c, int tolerance = 8) {
    // Clipping keeps pixelColor inside the image; a rectangle wholly outside becomes empty and the
    // answer is false.
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Near(image.pixelColor(x, y), c, tolerance)) return true;
    return false;
}

// Lightness is the mean of the largest and smallest channel, so pure red, at 127, does not count
// as dark.
inline int DarkPixels(const QImage& image, QRect r) {
    int n = 0;
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 100) ++n;
    return n;
}

// True when every character of the text gets a real glyph in the font
// (or its fallback), none the empty box of a missing one.
inline bool AllGlyphsPresent(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0) return false;
            ++glyphs;
        }
    // A text that yields no glyphs, such as an empty one, counts as a failure.
    return glyphs > 0;
}

}  // namespace classtest
