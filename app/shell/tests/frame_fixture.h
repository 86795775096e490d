// Fixtures of the frame-command tests: views that record what reaches
// them, the frame's services replaced, and the application's templates.
#pragma once

#include "frame_test_support.h"
#include "test_support.h"
#include "core/zep_payload.h"

#include "framework/command_actions.h"
#include "framework/message_box.h"
#include "core/frame_services.h"
#include "shell/project_services.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <any>
#include <utility>
#include <vector>

// Runs a command as a menu or a shortcut does: its rule decides first, so a
// state left by an earlier frame does not stand in the way.
inline void RunCommand(unsigned id) {
    QAction* a = ZepCommandTable::Instance().Action(id);
    ZepCommandTable::Instance().UpdateActions({a});
    a->trigger();
}

// A view that keeps every notification with its payload.
class RecordingView : public ZEPCView {
public:
    RecordingView(int id, const ZepDockSettings& s = {}, const QString& title = QStringLiteral("view"))
        : ZEPCView(0, id, 0, s) {
        setWindowTitle(title);
    }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { got.emplace_back(id, payload); }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& g : got) ids.push_back(g.first);
        return ids;
    }
    template <ZEPNotifyID Id>
    const ZepPayloadType<Id>& Payload(std::size_t i) const {
        return ZepPayload<Id>(got.at(i).second);
    }
    std::vector<std::pair<int, std::any>> got;
};

// An observer outside any window.
class Probe : public ZEPObserver {
public:
    explicit Probe(int id) : ZEPObserver(id) {}
    ~Probe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { got.emplace_back(id, payload); }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& g : got) ids.push_back(g.first);
        return ids;
    }
    std::vector<std::pair<int, std::any>> got;
};

class FrameCommandTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ResetFrameServices();
        ProjectManager::Instance().Clear();
        SetMessageBoxHook([this](const QString& text, unsigned type) {
            boxes.push_back(text);
            return answers.empty() ? DefaultMessageBoxAnswer(type) : Take(answers);
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        ResetFrameServices();
        ProjectManager::Instance().Clear();
        theApp().m_nPartialCallGraphCount = 0;
        theApp().m_nPartialCallGraphRecent = -1;
        theApp().m_nPartialClassRelationCount = 0;
        if (frame) frame->m_nBatchMode = 0;
        FrameTest::TearDown();
    }
    template <typename T>
    static T Take(std::vector<T>& v) {
        const T a = v.front();
        v.erase(v.begin());
        return a;
    }
    // The application's templates; multi-view kinds make a fresh observer id each time.
    void RegisterTemplates() {
        theApp().RegisterDocTemplates();
        for (unsigned res : {408u, 370u, 384u, 423u, 9089u, 523u})
            ZepDocManager::Instance().RegisterViewFactory(res, [this, res](ZepDocument& d) -> QWidget* {
                auto* v = new RecordingView(nextId++, {}, d.PathName());
                views.push_back(v);
                kinds.push_back(res);
                return v;
            });
    }
    RecordingView* ActiveView() {
        QMdiSubWindow* child = frame->MdiArea()->activeSubWindow();
        auto* zf = child ? qobject_cast<ZepFrame*>(child->widget()) : nullptr;
        return zf ? dynamic_cast<RecordingView*>(zf->View()) : nullptr;
    }
    void Project(int mode) { ProjectMode = mode; }

    std::vector<QString> boxes;
    std::vector<int> answers;
    std::vector<RecordingView*> views;
    std::vector<unsigned> kinds;
    int nextId = 41000;
};
