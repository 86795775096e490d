// What the project dialog and thread tests share: a private history file,
// answered message boxes, the output pane and a scripted pair of builds.
#pragma once

#include "framework/message_box.h"
#include "core/zep_payload.h"
#include "framework/term_strings.h"
#include "project/proj_new_dlg.h"
#include "project/project_manager.h"
#include "project/project_open_threads.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "zp_obj_module_format.h"
#include "core/zep_notify_id.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace projtest {

// The condition is tested before the clock, so one that already holds returns true without
// handling any event, even with seconds at 0. Each pass handles pending events for at most about
// 10 ms and then tests again; false means the limit passed first.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// For use where there is no condition to wait on: events are handled for the whole time given,
// whatever arrives. The steady clock keeps the length right when the wall clock is changed.
inline void Pump(int ms = 50) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline QString Fixture(const char* name) {
    return (QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/")) + QString::fromUtf8(name);
}

// Every box is recorded; an answer given for a text prefix is returned,
// else the default button's.
class Boxes {
public:
    // The hook holds this object's address and stays set until the destructor clears it, so keep
    // one Boxes alive at a time. The lock lets a box be recorded on one thread while another reads
    // through Texts().
    Boxes() {
        SetMessageBoxHook([this](const QString& text, unsigned type) {
            std::lock_guard<std::mutex> g(m_lock);
            texts.push_back(text);
            types.push_back(type);
            // The map is walked in text order and the first match wins, so of two prefixes that
            // both fit, the shorter one decides.
            for (const auto& [prefix, answer] : answers)
                if (text.startsWith(prefix)) return answer;
            return DefaultMessageBoxAnswer(type);
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
    // The loaded text is the key, so a second answer for the same id replaces the first. Give the
    // answers before the code under test starts.
    void Answer(unsigned id, int answer) { answers[LoadTermString(id)] = answer; }
    std::vector<QString> Texts() {
        std::lock_guard<std::mutex> g(m_lock);
        return texts;
    }
    // Compares whole texts, unlike the answers, which go by prefix: a box showing text 229
    // followed by a library message does not count as 229.
    bool Saw(unsigned id) {
        const QString t = LoadTermString(id);
        for (const QString& x : Texts())
            if (x == t) return true;
        return false;
    }

    std::map<QString, int> answers;
    std::vector<QString> texts;
    std::vector<unsigned> types;

private:
    std::mutex m_lock;
};

// Observer 32788: what the output pane would show.
class OutputPane : public ZEPObserver {
public:
    OutputPane() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    // Unregisters here, while the lock and the list still exist; the base destructor would run
    // only after both are gone.
    ~OutputPane() override { Unregister(); }
    // The id is checked first because the payload is read as the type that belongs to this one id.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id != ZEP_NOTIFY_OUTPUT_MESSAGE) return;
        std::lock_guard<std::mutex> g(m_lock);
        m_messages.push_back(ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload));
    }
    std::vector<OutPutMessageParam> Messages() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_messages;
    }

private:
    std::mutex m_lock;
    std::vector<OutPutMessageParam> m_messages;
};

// Two builds that record what the threads ask of them; a call can be made
// to throw or to do something first (the hook runs on the worker).
class ScriptedBuilds : public ProjectOpenEnvironment {
public:
    // Installs itself for the whole process, so the threads reach this object from now until the
    // destructor resets the pointer. It must outlive any run it serves.
    ScriptedBuilds() { SetProjectOpenEnvironment(this); }
    ~ScriptedBuilds() override { SetProjectOpenEnvironment(nullptr); }

    void SetEntryFolder(int build, const QString& folder) override {
        Record("folder " + std::to_string(build) + " " + folder.toStdString());
    }
    // An empty status is recorded as "status  0 0", with two blanks, because the name between them
    // is empty.
    void SetOtherFileStatus(const ZpFileStatus& s) override {
        Record("status " + s.fullName + " " + std::to_string(s.size) + " " + std::to_string(s.mtime));
    }
    void SetDispFlags(int flags) override { Record("disp " + std::to_string(flags)); }
    void Open(int build, const QString& path, bool load) override {
        Record("open " + std::to_string(build) + " " + path.toStdString() + (load ? " load" : ""));
    }
    void StartAnalysis(int build, bool load) override {
        Record("start " + std::to_string(build) + (load ? " load" : ""));
    }
    bool ReadDiffOptions() override {
        Record("readdiff");
        return false;
    }
    // The flags are written as words to tell them apart: roots /a and /b with clear set and
    // cancelable off give "analyze /a|/b|clear|fixed".
    bool AnalyzeAll(QWidget*, const QString& root1, const QString& root2, bool clear, bool cancelable) override {
        Record("analyze " + root1.toStdString() + "|" + root2.toStdString() + "|" + (clear ? "clear" : "keep") + "|" +
               (cancelable ? "cancelable" : "fixed"));
        return true;
    }
    void GetAllDataP(int builds) override { Record("metrics " + std::to_string(builds)); }
    // The one call that is also passed on to the base class, so that the message is really posted.
    // It is recorded first, and an action set for it runs before the posting.
    void Post(ProgressThreadContext* context, unsigned message, std::uintptr_t w) override {
        Record("post " + std::to_string(message) + " " + std::to_string(w));
        ProjectOpenEnvironment::Post(context, message, w);
    }
    void Progress(int kind, int value) override {
        Record("progress " + std::to_string(kind) + " " + std::to_string(value));
    }

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_calls;
    }
    // Calls whose text begins with the prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Position of the first call beginning with the prefix; -1 for none.
    int IndexOf(const std::string& prefix) {
        // Works on one copy of the list. Calls are only ever appended, so positions from separate
        // IndexOf calls can be compared with each other.
        const auto calls = Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0) return int(i);
        return -1;
    }

    // Called before a call whose text begins with the key returns.
    std::map<std::string, std::function<void()>> on;

private:
    void Record(const std::string& call) {
        {
            // The lock ends before the actions run. An action may throw, wait for another thread
            // or read Calls(), which would block on a lock still held. The call is already in the
            // list by then, so one that throws is recorded all the same.
            std::lock_guard<std::mutex> g(m_lock);
            m_calls.push_back(call);
        }
        for (const auto& [prefix, action] : on)
            if (call.rfind(prefix, 0) == 0) action();
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// A private configuration folder (history file) and a fresh option store.
class ProjectDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag tells a variable that was unset from one that was set but empty.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        setenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8().constData(), 1);
        // The manager is one object for the whole process, so options left by an earlier test
        // would otherwise be seen here.
        ProjectManager::Instance().Clear();
    }
    void TearDown() override {
        ProjectManager::Instance().Clear();
        if (m_hadOld) setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    QString Home() const { return m_home.path(); }

    QTemporaryDir m_home;
    bool m_hadOld = false;
    std::string m_old;
};

}  // namespace projtest
