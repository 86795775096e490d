// Built as C++17 where the build asks for it: Boost 1.74's MSM back end does
// not compile as C++20 with g++ 12. Built as C++20, the same table runs on a
// small plain implementation with the same rules (deferred events, a
// throwing action keeps the source state).
#include "core/zep_state_machine.h"
#include "core/zep_payload.h"

#include "core/zep_notify_id.h"
#include "core/zep_subject.h"

#include <any>
#include <deque>
#include <exception>
#include <mutex>

std::atomic<int> ProjectMode{ZEP_MODE_NONE};
std::atomic<std::uint64_t> ProjectOpenGeneration{0};

namespace {

// Guards g_announce only. It is held for the copy or the assignment, not while the function runs.
std::mutex g_announceMutex;
ZEPStateMachine::Announce g_announce;

void AnnounceMode(int notification, bool loaded) {
    ZEPStateMachine::Announce announce;
    {
        // The function is copied and then called without the lock, so it may itself call
        // SetAnnounceForTest without blocking on this mutex.
        std::lock_guard<std::mutex> g(g_announceMutex);
        announce = g_announce;
    }
    if (announce) {
        announce(notification, loaded);
        return;
    }
    // The views fill and lay out their widgets when told: on the GUI thread.
    // Delivered on a notification thread, a list's layout there and the
    // GUI thread's resize took two lists' locks in opposite orders.
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY>(
        static_cast<ZEPNotifyID>(notification), loaded, ZEP_OBSERVER_ALL, true, ZEP_DELIVER_GUI_POST);
}

// Runs as the action of a transition, before the machine has taken its new state. An event fired
// from inside the announcement is therefore held back until the transition is complete.
void StartAnalyzeMode(bool loaded) {
    // Counted before the mode is set, so a thread that sees the new mode also sees the new
    // generation and does not match a cache of the previous project.
    ++ProjectOpenGeneration;
    ProjectMode = ZEP_MODE_ANALYZE;
    AnnounceMode(ZEP_NOTIFY_ANALYZE_PROJECT_READY, loaded);
}

void StartCompareMode(bool loaded) {
    ++ProjectOpenGeneration;
    ProjectMode = ZEP_MODE_COMPARE;
    AnnounceMode(ZEP_NOTIFY_COMPARE_PROJECT_READY, loaded);
}

// Closing leaves the generation alone and announces nothing; the count moves on at the next start.
void EndProjectMode() { ProjectMode = ZEP_MODE_NONE; }

}  // namespace

#if __cplusplus < 202002L

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/msm/back/state_machine.hpp>
#include <memory>
#include <boost/msm/front/state_machine_def.hpp>

namespace {

namespace msm = boost::msm;
namespace mpl = boost::mpl;

// The Boost.MSM form of the machine. The states carry no data or entry code, so all effects are in
// the row actions below.
struct ZEPStateMachine_ : msm::front::state_machine_def<ZEPStateMachine_> {
    struct NoProject : msm::front::state<> {};
    struct Analyze : msm::front::state<> {};
    struct Compare : msm::front::state<> {};
    typedef NoProject initial_state;

    void NewAnalyze(const ZEP_EVENT_NEW_ANALYZE&) { StartAnalyzeMode(false); }
    void LoadAnalyze(const ZEP_EVENT_PRJLOAD_ANALYZE&) { StartAnalyzeMode(true); }
    void NewCompare(const ZEP_EVENT_NEW_COMPARE&) { StartCompareMode(false); }
    void LoadCompare(const ZEP_EVENT_PRJLOAD_COMPARE&) { StartCompareMode(true); }
    void Close(const ZEP_EVENT_CLOSE&) { EndProjectMode(); }

    typedef ZEPStateMachine_ m;
    // Each row reads source, event, target, action. A project starts only from NoProject, so going
    // from Analyze to Compare takes two events: ZEP_EVENT_CLOSE, then ZEP_EVENT_NEW_COMPARE.
    struct transition_table
        : mpl::vector<a_row<NoProject, ZEP_EVENT_NEW_ANALYZE, Analyze, &m::NewAnalyze>,
                      a_row<NoProject, ZEP_EVENT_PRJLOAD_ANALYZE, Analyze, &m::LoadAnalyze>,
                      a_row<NoProject, ZEP_EVENT_NEW_COMPARE, Compare, &m::NewCompare>,
                      a_row<NoProject, ZEP_EVENT_PRJLOAD_COMPARE, Compare, &m::LoadCompare>,
                      a_row<Analyze, ZEP_EVENT_CLOSE, NoProject, &m::Close>,
                      a_row<Compare, ZEP_EVENT_CLOSE, NoProject, &m::Close>> {};

    // Empty on purpose: MSM's default asserts on an event that has no row in the current state.
    // Here the event is ignored and Fire returns false.
    template <class FSM, class Event>
    void no_transition(const Event&, FSM&, int) {}
    // Replaces MSM's default, which asserts as well; a std::exception thrown by an action stops
    // here and does not reach the code that fired the event.
    template <class FSM, class Event>
    void exception_caught(const Event&, FSM&, std::exception&) {}
};

typedef msm::back::state_machine<ZEPStateMachine_> Machine;

}  // namespace

struct ZEPStateMachine::Impl {
    std::unique_ptr<Machine> machine;
    Impl() { Reset(); }
    void Reset() {
        // A fresh machine is the reset; start() has to run before the first event to enter the
        // initial state.
        machine = std::make_unique<Machine>();
        machine->start();
    }
    ZEPProjectState State() const {
        // The machine has a single region, hence index 0. MSM numbers the states from the
        // transition table, so the ids are asked for by type and not written as constants, which a
        // changed table could shift.
        const int id = machine->current_state()[0];
        if (id == msm::back::get_state_id<Machine::stt, ZEPStateMachine_::Analyze>::value) return ZEP_STATE_ANALYZE;
        if (id == msm::back::get_state_id<Machine::stt, ZEPStateMachine_::Compare>::value) return ZEP_STATE_COMPARE;
        return ZEP_STATE_NO_PROJECT;
    }
    template <class E>
    bool Fire(const E& e) {
        return machine->process_event(e) != msm::back::HANDLED_FALSE;
    }
};

#else

// The plain form of the machine, with one Cell overload per event in place of the table. Cell
// checks the source state, runs the action and only then writes the target; it returns false, with
// nothing changed, when the event does not apply.
struct ZEPStateMachine::Impl {
    ZEPProjectState state = ZEP_STATE_NO_PROJECT;
    // True while an action runs; it tells a nested event from an outer one. It is a plain bool,
    // which relies on events coming from one thread.
    bool processing = false;
    std::deque<std::function<void()>> deferred;

    void Reset() {
        state = ZEP_STATE_NO_PROJECT;
        processing = false;
        deferred.clear();
    }
    ZEPProjectState State() const { return state; }

    static bool Cell(ZEPProjectState from, const ZEP_EVENT_NEW_ANALYZE&, ZEPProjectState& to) {
        if (from != ZEP_STATE_NO_PROJECT) return false;
        StartAnalyzeMode(false);
        to = ZEP_STATE_ANALYZE;
        return true;
    }
    static bool Cell(ZEPProjectState from, const ZEP_EVENT_PRJLOAD_ANALYZE&, ZEPProjectState& to) {
        if (from != ZEP_STATE_NO_PROJECT) return false;
        StartAnalyzeMode(true);
        to = ZEP_STATE_ANALYZE;
        return true;
    }
    static bool Cell(ZEPProjectState from, const ZEP_EVENT_NEW_COMPARE&, ZEPProjectState& to) {
        if (from != ZEP_STATE_NO_PROJECT) return false;
        StartCompareMode(false);
        to = ZEP_STATE_COMPARE;
        return true;
    }
    static bool Cell(ZEPProjectState from, const ZEP_EVENT_PRJLOAD_COMPARE&, ZEPProjectState& to) {
        if (from != ZEP_STATE_NO_PROJECT) return false;
        StartCompareMode(true);
        to = ZEP_STATE_COMPARE;
        return true;
    }
    static bool Cell(ZEPProjectState from, const ZEP_EVENT_CLOSE&, ZEPProjectState& to) {
        if (from != ZEP_STATE_ANALYZE && from != ZEP_STATE_COMPARE) return false;
        EndProjectMode();
        to = ZEP_STATE_NO_PROJECT;
        return true;
    }

    template <class E>
    bool Fire(const E& e) {
        // A nested event is copied into the queue and reported as handled, although whether it
        // applies is decided only when it runs. ZEP_EVENT_CLOSE fired while a new analysis is
        // announced waits until the state is ZEP_STATE_ANALYZE, then leads back to
        // ZEP_STATE_NO_PROJECT.
        if (processing) {
            deferred.push_back([this, e] { Fire(e); });
            return true;
        }
        processing = true;
        bool handled = false;
        try {
            ZEPProjectState to = state;
            handled = Cell(state, e, to);
            state = to;  // the target state only after the action returned
        } catch (const std::exception&) {
            // The assignment to state was skipped, so the source state stays. The event still
            // counts as handled.
            handled = true;
        } catch (...) {
            // Anything not derived from std::exception goes on to the caller. The flag is cleared
            // first, or each later event would be deferred and none would run.
            processing = false;
            throw;
        }
        processing = false;
        // Only one event is taken here: running it calls Fire again, which takes the next one at
        // its own end, so the queue empties in order of arrival.
        if (!deferred.empty()) {
            auto next = std::move(deferred.front());
            deferred.pop_front();
            next();
        }
        return handled;
    }
};

#endif

ZEPStateMachine& ZEPStateMachine::Instance() {
    static ZEPStateMachine machine;
    return machine;
}

ZEPStateMachine::ZEPStateMachine() : m_impl(new Impl) {}
// Impl is complete only in this unit, so the delete has to stand here and not in the header.
ZEPStateMachine::~ZEPStateMachine() { delete m_impl; }

bool ZEPStateMachine::process_event(const ZEP_EVENT_NEW_ANALYZE& e) { return m_impl->Fire(e); }
bool ZEPStateMachine::process_event(const ZEP_EVENT_NEW_COMPARE& e) { return m_impl->Fire(e); }
bool ZEPStateMachine::process_event(const ZEP_EVENT_PRJLOAD_ANALYZE& e) { return m_impl->Fire(e); }
bool ZEPStateMachine::process_event(const ZEP_EVENT_PRJLOAD_COMPARE& e) { return m_impl->Fire(e); }
bool ZEPStateMachine::process_event(const ZEP_EVENT_CLOSE& e) { return m_impl->Fire(e); }

ZEPProjectState ZEPStateMachine::CurrentState() const { return m_impl->State(); }

void ZEPStateMachine::SetAnnounceForTest(Announce announce) {
    std::lock_guard<std::mutex> g(g_announceMutex);
    g_announce = std::move(announce);
}

// The generation count is not reset, so numbers handed out before a reset do not come back.
void ZEPStateMachine::ResetForTest() {
    Instance().m_impl->Reset();
    ProjectMode = ZEP_MODE_NONE;
}
