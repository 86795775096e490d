// Whether a project is open and in which mode. The machine itself lives in
// its own unit; nothing of it shows here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

enum ZEPProjectModeValue : int {
    ZEP_MODE_NONE = 0,
    ZEP_MODE_ANALYZE = 1,
    ZEP_MODE_COMPARE = 2,
};

// Read without locking from any thread; written only by the machine.
extern std::atomic<int> ProjectMode;
// Counts the projects opened (each analyse or compare start), so that caches
// keyed by one project's name ids can tell projects apart.
extern std::atomic<std::uint64_t> ProjectOpenGeneration;

struct ZEP_EVENT_NEW_ANALYZE {};
struct ZEP_EVENT_NEW_COMPARE {};
struct ZEP_EVENT_PRJLOAD_ANALYZE {};
struct ZEP_EVENT_PRJLOAD_COMPARE {};
struct ZEP_EVENT_CLOSE {};

enum ZEPProjectState : int {
    ZEP_STATE_NO_PROJECT = 0,
    ZEP_STATE_ANALYZE = 1,
    ZEP_STATE_COMPARE = 2,
};

// The process-wide machine. Events are fired on the GUI thread only; an
// event fired from inside an action runs after that action's transition.
class ZEPStateMachine {
public:
    static ZEPStateMachine& Instance();

    bool process_event(const ZEP_EVENT_NEW_ANALYZE&);
    bool process_event(const ZEP_EVENT_NEW_COMPARE&);
    bool process_event(const ZEP_EVENT_PRJLOAD_ANALYZE&);
    bool process_event(const ZEP_EVENT_PRJLOAD_COMPARE&);
    bool process_event(const ZEP_EVENT_CLOSE&);

    ZEPProjectState CurrentState() const;

    // Tests: replaces the announcement of a new mode (notification 1 or 2
    // with the loaded flag); an empty function restores the hub. Also
    // returns the machine to no project.
    using Announce = std::function<void(int notification, bool loaded)>;
    static void SetAnnounceForTest(Announce announce);
    static void ResetForTest();

    struct Impl;

private:
    ZEPStateMachine();
    ~ZEPStateMachine();
    Impl* m_impl;
};
