// What the graph dialog tests share: the offscreen application, the output
// folder of pictures, a recording hub and the message boxes answered.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QThread>

#include <mutex>
#include <string>
#include <vector>

#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "core/zep_subject.h"
#include "views/kits/graph/delete_node_list.h"

inline QApplication* DialogApp() {
    static int argc = 1;
    static char name[] = "app_views_partial_graphs_graphdialogs_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
    return static_cast<QApplication*>(qApp);
}

inline QString PictureFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

// One thing the hub was asked to do: a notification (id, target, flag) or a
// message (id, wParam), and whether it came from the GUI thread.
struct HubEvent {
    enum Kind { kNotify, kFrame, kPost } kind = kNotify;
    int id = 0;
    int target = 0;
    int flag = 0;
    std::uintptr_t wParam = 0;
    bool onGui = false;
};

// Records every request and runs the handler of a notification, if any, on
// the thread the flag names (the GUI thread for flag 1, as the hub does).
class RecordingHub {
public:
    RecordingHub() {
        GraphDialogHub& hub = TheGraphDialogHub();
        hub.notify = [this](int id, int target, bool, int flag) {
            Add({HubEvent::kNotify, id, target, flag, 0, OnGui()});
            if (!onNotify) return;
            if (flag == 1 && !OnGui())
                QMetaObject::invokeMethod(qApp, [this, id] { onNotify(id); }, Qt::BlockingQueuedConnection);
            else
                onNotify(id);
        };
        hub.frameMessage = [this](unsigned message, std::uintptr_t w) {
            Add({HubEvent::kFrame, int(message), 0, 0, w, OnGui()});
        };
        // Delivered too: a progress dialog waits for its end.
        hub.post = [this](QObject* target, unsigned message, std::uintptr_t w) {
            Add({HubEvent::kPost, int(message), 0, 0, w, OnGui()});
            if (target) PostZepMessage(target, message, w);
        };
    }
    ~RecordingHub() { ResetGraphDialogHub(); }
    static bool OnGui() { return QThread::currentThread() == qApp->thread(); }
    std::vector<HubEvent> Events() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    // "N45" for notifications, "F1304" for frame messages, "P1160" for posts.
    std::vector<std::string> Trace() {
        std::vector<std::string> out;
        for (const HubEvent& e : Events())
            out.push_back(std::string(e.kind == HubEvent::kNotify ? "N" : e.kind == HubEvent::kFrame ? "F" : "P") +
                          std::to_string(e.id));
        return out;
    }
    std::function<void(int id)> onNotify;

private:
    void Add(const HubEvent& e) {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(e);
    }
    std::mutex m_lock;
    std::vector<HubEvent> m_events;
};

// Message boxes answered from a list (then IDOK); their texts kept.
class BoxAnswers {
public:
    BoxAnswers() {
        SetMessageBoxHook([this](const QString& text, unsigned type) {
            std::lock_guard<std::mutex> g(m_lock);
            texts.push_back(text);
            types.push_back(type);
            onGui.push_back(QThread::currentThread() == qApp->thread());
            if (answers.empty()) return int(ZEP_IDOK);
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    ~BoxAnswers() { SetMessageBoxHook({}); }
    std::vector<int> answers;
    std::vector<QString> texts;
    std::vector<unsigned> types;
    std::vector<bool> onGui;

private:
    std::mutex m_lock;
};

// Every character of the window's labels and buttons has a glyph in the
// font it is drawn with (no notdef boxes); the number of characters looked at.
inline int ExpectGlyphsForTexts(QWidget* window) {
    int looked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        const QFontMetrics metrics(w->font());
        for (char32_t c : text.toUcs4()) {
            if (c == U'\n' || c == U' ' || c == U'&') continue;
            EXPECT_TRUE(metrics.inFontUcs4(c)) << "no glyph for U+" << std::hex << unsigned(c);
            ++looked;
        }
    }
    return looked;
}
