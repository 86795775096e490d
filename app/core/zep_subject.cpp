/*
 * Carries notifications from senders to registered observers, on the sender's thread, on a pool of
 * worker threads or on the GUI thread. Notify either calls the targets directly or queues entries
 * that the workers take in Run; GUI deliveries go through Qt's event queue to a QObject living on
 * that thread. One mutex guards the registry, the queue and the slots' busy lists, and it is
 * released before a handler is called. Unregister waits until other threads have left the
 * observer's handlers, so the observer can then be destroyed. Shutdown drops what is still queued
 * and joins the workers.
 */
#include "core/zep_subject.h"

#include "framework/zep_memory.h"
#include "logging/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <new>
#include <thread>
#include <typeinfo>

namespace {
// With several workers, two queued notifications can run at the same time and finish in either
// order, even for one observer.
constexpr int kNotificationThreads = 10;
const char kGuiTargetName[] = "QUARRIN_OVERSERVER_WIN";
}  // namespace

// One registration of one observer. Queued work names it by id and
// registration number, never by the raw observer, so that work for an
// observer that died in between is dropped instead of calling a dead object.
struct ZepObserverSlot {
    // Not owned. A handler call uses it only while its thread is listed in running, which
    // Unregister waits for.
    ZEPObserver* observer = nullptr;
    int id = 0;
    std::uint64_t reg = 0;
    bool registered = true;
    // A thread appears once per nested call, so a handler that notifies its own observer is listed
    // twice, and each return removes one entry.
    std::vector<std::thread::id> running;  // threads inside one of its handlers
};

namespace {

// A counter that only grows, with a condition to wait for its next change.
struct ViewSteps {
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t count = 0;
};

// Never destroyed: a hub thread may still mark a view while the statics go.
ViewSteps& TheViewSteps() {
    static ViewSteps* steps = new ViewSteps;
    return *steps;
}

}  // namespace

// Read the count first, then look at the views, then pass the count to WaitForZepViewStep. If 7
// was read and a step makes it 8 before the wait begins, the wait sees 8 != 7 and returns at once,
// so no step is missed.
std::uint64_t ZepViewSteps() {
    ViewSteps& v = TheViewSteps();
    std::lock_guard<std::mutex> g(v.lock);
    return v.count;
}

void NoteZepViewStep() {
    ViewSteps& v = TheViewSteps();
    {
        std::lock_guard<std::mutex> g(v.lock);
        ++v.count;
    }
    // Signalled after the mutex is released, so that woken threads do not run straight into it.
    v.changed.notify_all();
}

// Returns true once the count differs from seen, false when ms milliseconds pass without a change.
// Spurious wakeups are absorbed by the condition.
bool WaitForZepViewStep(std::uint64_t seen, int ms) {
    ViewSteps& v = TheViewSteps();
    std::unique_lock<std::mutex> g(v.lock);
    return v.changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return v.count != seen; });
}

ZepDisplayMark& ZepDisplayMark::operator=(bool shown) {
    // Stored before the step is counted, so a waiter woken by the step already finds the new mark.
    m_shown.store(shown);
    NoteZepViewStep();
    return *this;
}

namespace {

// One queued delivery to one registration. It holds no slot, so waiting work does not keep a
// registration alive.
struct QueueEntry {
    int id;
    std::uint64_t reg;
    ZEPNotifyID number;
    std::shared_ptr<std::any> payload;
    int flag;
};

}  // namespace

struct ZEPSubject::Impl {
    // Guards the members below and also the registered and running fields of the slots. It is not
    // recursive, so a function that holds it must not call another that takes it.
    mutable std::mutex lock;
    std::condition_variable cond;
    // Signalled whenever a thread leaves a handler; Unregister waits on it.
    std::condition_variable idle;
    // The current observer for each id. Iteration is by ascending id, which is also the order of a
    // broadcast.
    std::map<int, std::shared_ptr<ZepObserverSlot>> registry;
    // Every registration not yet ended, by its number. If observer id 5 registers as 1 and a
    // second one as 2, registry holds only 2 under that id, while both stay here and work queued
    // for 1 still reaches the first.
    std::map<std::uint64_t, std::shared_ptr<ZepObserverSlot>> live;
    std::uint64_t nextReg = 1;
    std::deque<QueueEntry> queue;
    int waiting = 0;
    bool stop = false;
    std::vector<std::thread> threads;
    // Becomes null by itself when the target is deleted.
    QPointer<QObject> gui;
    bool guiEnded = false;

    // The caller must hold lock. The shared_ptr it returns keeps the slot, but not the observer,
    // alive after the lock is released.
    std::shared_ptr<ZepObserverSlot> Resolve(std::uint64_t reg) {
        auto it = live.find(reg);
        return it == live.end() ? nullptr : it->second;
    }

    // Runs one handler call with the slot marked busy on this thread, so that
    // unregistration from another thread waits for it. False when the
    // observer is gone.
    bool Call(const std::shared_ptr<ZepObserverSlot>& slot, ZEPNotifyID number, std::any& payload) {
        const auto self = std::this_thread::get_id();
        {
            // The check and the entry in running are made under one lock: either Unregister finds
            // this thread in the list and waits, or this call finds registered false and stays
            // out.
            std::lock_guard<std::mutex> g(lock);
            if (!slot->registered) return false;
            slot->running.push_back(self);
        }
        // Leaves the busy list on a normal return and on an exception alike; without that,
        // Unregister would wait forever. It touches the slot and not the observer, because a
        // handler may have destroyed its own observer.
        struct Leave {
            Impl* impl;
            ZepObserverSlot* slot;
            std::thread::id self;
            ~Leave() {
                std::lock_guard<std::mutex> g(impl->lock);
                auto it = std::find(slot->running.begin(), slot->running.end(), self);
                if (it != slot->running.end()) slot->running.erase(it);
                impl->idle.notify_all();
            }
        } leave{this, slot.get(), self};
        slot->observer->OnZEPNotify(number, payload);
        return true;
    }

    // For calls with no sender above them to catch anything: an exception leaving a worker thread
    // would end the process, and one must not pass into Qt's event loop. func and line only label
    // the report.
    void CallCaught(const std::shared_ptr<ZepObserverSlot>& slot, ZEPNotifyID number, std::any& payload,
                    const char* func, int line) {
        try {
            Call(slot, number, payload);
        } catch (const std::bad_alloc&) {
            ReportMemoryException(func, line);
        } catch (const std::exception& e) {
            WriteLog("%s: notification %d to observer %d failed: %s", func, static_cast<int>(number), slot->id,
                     e.what());
        } catch (...) {
            WriteLog("%s: notification %d to observer %d failed", func, static_cast<int>(number), slot->id);
        }
    }

    void RunOnGui(std::uint64_t reg, ZEPNotifyID number, const std::shared_ptr<std::any>& payload) {
        std::shared_ptr<ZepObserverSlot> slot;
        {
            // Looked up here, on the GUI thread, and not when posting, since the observer may have
            // gone while the call waited in the event queue.
            std::lock_guard<std::mutex> g(lock);
            slot = Resolve(reg);
        }
        if (!slot) return;
        CallCaught(slot, number, *payload, "WndProc", 185);
    }

    void DeliverGui(int id, std::uint64_t reg, ZEPNotifyID number, std::shared_ptr<std::any> payload, int flag) {
        QPointer<QObject> target;
        {
            std::lock_guard<std::mutex> g(lock);
            target = gui;
        }
        if (!target) {
            WriteLog("ZEPSubject: no GUI thread, notification %d to observer %d dropped", static_cast<int>(number), id);
            return;
        }
        if (flag == ZEP_DELIVER_GUI_WAIT) {
            // Waiting here for a queued call would block the very thread that has to run it, so
            // the handler is called directly.
            if (QThread::currentThread() == target->thread()) {
                RunOnGui(reg, number, payload);
                return;
            }
            struct Done {
                std::mutex m;
                std::condition_variable cv;
                bool done = false;
            };
            // Shared with the posted call, because the waiting thread may give up and return
            // before that call runs.
            auto done = std::make_shared<Done>();
            QMetaObject::invokeMethod(
                target.data(),
                [this, reg, number, payload, done] {
                    RunOnGui(reg, number, payload);
                    std::lock_guard<std::mutex> g(done->m);
                    done->done = true;
                    done->cv.notify_all();
                },
                Qt::QueuedConnection);
            // Waits like a sent message, but gives up when the GUI side ends,
            // so that no thread hangs on a target that is gone.
            std::unique_lock<std::mutex> w(done->m);
            // Wakes at least about every 100 ms. If the target is deleted, the posted call is
            // discarded and done stays false; the next check then finds gui null and ends the
            // wait. The handler may thus not have run when this returns.
            while (!done->done) {
                done->cv.wait_for(w, std::chrono::milliseconds(100));
                if (done->done) break;
                std::lock_guard<std::mutex> g(lock);
                if (stop || !gui) break;
            }
            return;
        }
        // Posted even from the GUI thread, so the handler runs only after control is back in the
        // event loop.
        QMetaObject::invokeMethod(
            target.data(), [this, reg, number, payload] { RunOnGui(reg, number, payload); }, Qt::QueuedConnection);
    }

    void Run() {
        for (;;) {
            QueueEntry entry;
            {
                std::unique_lock<std::mutex> g(lock);
                // Checked in a loop because notify_all wakes all idle workers, and another may
                // already have emptied the queue.
                while (queue.empty() && !stop) {
                    ++waiting;
                    cond.wait(g);
                    --waiting;
                }
                // Tested before taking an entry, so a stop leaves no further queued work to be
                // started.
                if (stop) return;
                entry = std::move(queue.front());
                queue.pop_front();
            }
            try {
                // For a queued entry "here" means this worker thread, not the thread that sent the
                // notification.
                if (entry.flag == ZEP_DELIVER_HERE) {
                    std::shared_ptr<ZepObserverSlot> slot;
                    {
                        std::lock_guard<std::mutex> g(lock);
                        slot = Resolve(entry.reg);
                    }
                    if (slot) CallCaught(slot, entry.number, *entry.payload, "ZEPSubject::run", 218);
                } else {
                    // With ZEP_DELIVER_GUI_WAIT this worker is taken up until the GUI handler is
                    // done; the others go on with the queue.
                    DeliverGui(entry.id, entry.reg, entry.number, entry.payload, entry.flag);
                }
            } catch (const std::bad_alloc&) {
                ReportMemoryException("ZEPSubject::run", 218);
            } catch (...) {
                WriteLog("ZEPSubject::run: notification %d to observer %d failed", static_cast<int>(entry.number),
                         entry.id);
            }
        }
    }
};

ZEPSubject& ZEPSubject::Instance() {
    static ZEPSubject subject;
    return subject;
}

ZEPSubject::ZEPSubject() : m_impl(std::make_unique<Impl>()) {
    for (int i = 0; i < kNotificationThreads; ++i) m_impl->threads.emplace_back([this] { m_impl->Run(); });
}

ZEPSubject::~ZEPSubject() {
    Shutdown();
    // A target still attached at exit (no application object detached it) is
    // the subject's own; nothing can deliver to it once the threads are joined.
    delete m_impl->gui.data();
}

// Can be called more than once: the threads are moved out under the lock, so a later call, such as
// the one from the destructor, finds none to join.
void ZEPSubject::Shutdown() {
    std::size_t dropped = 0;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        m_impl->stop = true;
        dropped = m_impl->queue.size();
        m_impl->queue.clear();
        threads.swap(m_impl->threads);
        m_impl->cond.notify_all();
    }
    if (dropped) WriteLog("ZEPSubject: %zu pending notifications dropped at exit", dropped);
    // Joined without the lock, because a worker needs it to see stop and to finish its current
    // call.
    for (auto& t : threads) {
        // Shutdown may be running inside a handler on a worker, and a thread cannot join itself.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else if (t.joinable())
            t.join();
    }
}

// Counts waiting entries only, not those a worker has taken or that are already posted to the GUI
// thread.
std::size_t ZEPSubject::PendingCount() const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->queue.size();
}

// The lock is held during each visit, so no observer can finish unregistering meanwhile. The
// visitor must not call back into the hub's locking functions: it would block on the same mutex.
void ZEPSubject::ForEachObserver(const std::function<void(ZEPObserver& observer)>& visit) const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    for (const auto& [id, slot] : m_impl->registry)
        if (slot->registered && slot->observer) visit(*slot->observer);
}

// Returns false, without a visit, when nothing is registered under the id. The visitor works under
// the lock, with the same limits as in ForEachObserver.
bool ZEPSubject::WithObserver(int id, const std::function<void(ZEPObserver& observer)>& visit) const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    auto it = m_impl->registry.find(id);
    if (it == m_impl->registry.end() || !it->second->registered || !it->second->observer) return false;
    visit(*it->second->observer);
    return true;
}

// The lock is released on return and nothing here keeps the observer alive afterwards, so the
// caller must know that it outlives the use. WithObserver holds the lock throughout instead.
ZEPObserver* ZEPSubject::FindObserver(int id) const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    auto it = m_impl->registry.find(id);
    if (it == m_impl->registry.end() || !it->second->registered) return nullptr;
    return it->second->observer;
}

void ZEPSubject::AttachGuiThread() {
    // A QObject belongs to the thread that creates it, so this has to be called on the GUI thread;
    // deliveries then run there.
    auto* target = new QObject;
    target->setObjectName(QString::fromLatin1(kGuiTargetName));
    QObject* old = nullptr;
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        old = m_impl->gui.data();
        m_impl->gui = target;
        m_impl->guiEnded = false;
    }
    delete old;
}

// From here on GUI deliveries are logged and dropped, and threads waiting for one give up at their
// next check.
void ZEPSubject::DetachGuiThread() {
    QObject* old = nullptr;
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        old = m_impl->gui.data();
        m_impl->gui = nullptr;
        m_impl->guiEnded = true;
    }
    // Deliveries still posted to it are discarded with it.
    delete old;
}

bool ZEPSubject::IsGuiThread() const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->gui && QThread::currentThread() == m_impl->gui->thread();
}

std::shared_ptr<ZepObserverSlot> ZEPSubject::Register(ZEPObserver* observer) {
    auto slot = std::make_shared<ZepObserverSlot>();
    slot->observer = observer;
    slot->id = observer->GetObserverID();
    std::lock_guard<std::mutex> g(m_impl->lock);
    slot->reg = m_impl->nextReg++;
    // Takes over the id for new notifications. An older observer with the same id stays in live
    // until it unregisters.
    m_impl->registry[slot->id] = slot;
    m_impl->live[slot->reg] = slot;
    return slot;
}

void ZEPSubject::Unregister(const std::shared_ptr<ZepObserverSlot>& slot) {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(m_impl->lock);
    // Cleared before the wait, so that no new call can enter and running can only shrink.
    slot->registered = false;
    m_impl->live.erase(slot->reg);
    // A newer observer with the same id keeps its registration.
    auto it = m_impl->registry.find(slot->id);
    if (it != m_impl->registry.end() && it->second == slot) m_impl->registry.erase(it);
    // The calling thread's own entries do not count, or a handler that destroys its own observer
    // would wait for itself. With {A, self} in running it waits for A; with {self, self} it
    // returns at once. The caller must not hold a lock that a handler on another thread needs in
    // order to finish.
    m_impl->idle.wait(g, [&] {
        return std::all_of(slot->running.begin(), slot->running.end(), [&](std::thread::id t) { return t == self; });
    });
}

void ZEPSubject::Notify(ZEPNotifyID id, std::any& payload, int target, bool async, int flag) {
    auto& impl = *m_impl;
    if (!async) {
        // NotificationThreadUnUse
        std::vector<std::shared_ptr<ZepObserverSlot>> targets;
        {
            // The slots are copied under the lock and called without it, so handlers may send,
            // register or unregister. An observer that leaves in between is skipped later by its
            // slot or registration number.
            std::lock_guard<std::mutex> g(impl.lock);
            if (target != ZEP_OBSERVER_ALL) {
                auto it = impl.registry.find(target);
                if (it == impl.registry.end()) return;
                targets.push_back(it->second);
            } else {
                for (auto& [oid, slot] : impl.registry) targets.push_back(slot);
            }
        }
        for (auto& slot : targets) {
            if (flag == ZEP_DELIVER_HERE) {
                // Only std::bad_alloc is caught for each target. Any other exception goes to the
                // sender, and the remaining targets are not called.
                try {
                    impl.Call(slot, id, payload);
                } catch (const std::bad_alloc&) {
                    ReportMemoryException("ZEPSubject::NotificationThreadUnUse", 317);
                }
            } else {
                // Each delivery gets its own copy, because a posted call can outlive the caller's
                // payload. A handler's changes to it do not come back to the caller, while a
                // direct call works on the caller's own std::any.
                impl.DeliverGui(slot->id, slot->reg, id, std::make_shared<std::any>(payload), flag);
            }
        }
        return;
    }
    // QueueAsync: one copy shared by every entry of this notification.
    auto copy = std::make_shared<std::any>(payload);
    std::lock_guard<std::mutex> g(impl.lock);
    // The workers are gone after Shutdown, so an entry added now would never be taken.
    if (impl.stop) {
        WriteLog("ZEPSubject: notification %d after the end dropped", static_cast<int>(id));
        return;
    }
    if (target != ZEP_OBSERVER_ALL) {
        auto it = impl.registry.find(target);
        if (it == impl.registry.end()) return;
        // The registration number is fixed at sending time. If this observer leaves and another
        // takes the same id before a worker gets here, the entry finds no slot and is dropped, not
        // given to the newcomer.
        impl.queue.push_back({target, it->second->reg, id, copy, flag});
    } else {
        for (auto& [oid, slot] : impl.registry) impl.queue.push_back({oid, slot->reg, id, copy, flag});
    }
    impl.cond.notify_all();
}

void ZEPSubject::ReportUnlistedNotification(ZEPNotifyID id) {
    WriteLog("ZEPSubject: notification %d is not among the sender's ids, not sent", static_cast<int>(id));
}

void ZEPSubject::NotifyOptionUpdate(const ZepOptionKeyList& changed) {
    std::any payload = changed;
    NotifyOptionUpdate(payload);
}

// Works in two passes on the caller's thread: first every observer is asked whether the keys
// concern it, then those that said yes are called. The choice is thus complete before a handler
// can change anything.
void ZEPSubject::NotifyOptionUpdate(std::any& payload) {
    auto& impl = *m_impl;
    std::vector<std::shared_ptr<ZepObserverSlot>> targets;
    {
        std::lock_guard<std::mutex> g(impl.lock);
        for (auto& [oid, slot] : impl.registry) targets.push_back(slot);
    }
    std::vector<std::shared_ptr<ZepObserverSlot>> matching;
    for (auto& slot : targets) {
        bool relevant = false;
        {
            std::lock_guard<std::mutex> g(impl.lock);
            if (!slot->registered) continue;
            // The question runs the observer's code too, so the thread is marked busy as in Call
            // and the observer cannot finish unregistering meanwhile.
            slot->running.push_back(std::this_thread::get_id());
        }
        try {
            relevant = slot->observer->IsOptionKeyRelevant(ZEP_NOTIFY_OPTION_UPDATE, payload);
        } catch (...) {
            // Takes the mark off before passing the exception on. The second pass is then not
            // reached, so no handler is called.
            std::lock_guard<std::mutex> g(impl.lock);
            auto it = std::find(slot->running.begin(), slot->running.end(), std::this_thread::get_id());
            if (it != slot->running.end()) slot->running.erase(it);
            impl.idle.notify_all();
            throw;
        }
        {
            std::lock_guard<std::mutex> g(impl.lock);
            auto it = std::find(slot->running.begin(), slot->running.end(), std::this_thread::get_id());
            if (it != slot->running.end()) slot->running.erase(it);
            impl.idle.notify_all();
        }
        if (relevant) matching.push_back(slot);
    }
    for (auto& slot : matching) impl.Call(slot, ZEP_NOTIFY_OPTION_UPDATE, payload);
}

// ---- observer ----

ZEPObserver::ZEPObserver(int observerId) : m_nObserverID(observerId) {
    m_slot = ZEPSubject::Instance().Register(this);
}

// The members of a derived class are already gone here. If its handlers use them, it needs an
// earlier Unregister of its own; this second call then finds no slot and does nothing.
ZEPObserver::~ZEPObserver() { Unregister(); }

void ZEPObserver::Unregister() {
    if (!m_slot) return;
    // Set before the hub waits, so handlers still running on other threads finish with it already
    // true.
    m_leaving = true;
    ZEPSubject::Instance().Unregister(m_slot);
    m_slot.reset();
}

// Ids other than the option update always count as relevant. For an option update one match
// between a watched and a changed key is enough, and an observer without watched keys is never
// relevant.
bool ZEPObserver::IsOptionKeyRelevant(ZEPNotifyID id, const std::any& payload) const {
    if (id != ZEP_NOTIFY_OPTION_UPDATE) return true;
    const auto& changed = std::any_cast<const ZepOptionKeyList&>(payload);
    for (const auto& reference : m_OptionKeys)
        for (const auto& key : changed)
            if (OptionKeyMatches(key, reference)) return true;
    return false;
}

ZepNotifyTrace::ZepNotifyTrace(ZEPNotifyID id, const char* signature)
    : m_id(static_cast<int>(id)), m_signature(signature), m_logged(IsNotificationLogged(m_id)) {
    if (m_logged) WriteLog("IN [ID=%d]%s", m_id, m_signature);
}

ZepNotifyTrace::~ZepNotifyTrace() {
    // Written only if the entry line was logged and m_out is set as well, so an IN line can stand
    // without its OUT.
    if (m_logged && m_out) WriteLog("OUT[ID=%d]%s", m_id, m_signature);
}

// ---- option keys ----

bool OptionKeyMatches(const ZepOptionKey& changed, const ZepOptionKey& reference) {
    // A reference of one to three parts matches as a prefix: (a, b) matches the changed keys (a,
    // b) and (a, b, c), but not (a) or (a, c). An empty reference matches nothing, not everything.
    const std::size_t n = reference.size();
    if (n < 1 || n > 3 || changed.size() < n) return false;
    return std::equal(reference.begin(), reference.end(), changed.begin());
}

// Returns null for a payload of another type, where ChangedOptionKeyList throws std::bad_any_cast.
// The result points into the payload and is valid only as long as its content.
const ZepOptionKeyList* ChangedOptionKeys(const std::any& payload) {
    return std::any_cast<ZepOptionKeyList>(&payload);
}

const ZepOptionKeyList& ChangedOptionKeyList(const std::any& payload) {
    return std::any_cast<const ZepOptionKeyList&>(payload);
}

bool HasChangedOptionKey(const std::any& payload, const ZepOptionKey& reference) {
    const auto& changed = std::any_cast<const ZepOptionKeyList&>(payload);
    return std::any_of(changed.begin(), changed.end(),
                       [&](const ZepOptionKey& key) { return OptionKeyMatches(key, reference); });
}

bool IsDiffOptionChangedInList(const ZepOptionKey& key) {
    // Used as references, so a changed key that lies below one of these counts too.
    static const ZepOptionKeyList kDiffKeys = {opt::kCompareIgnoreNumbers, opt::kCompareDisassembly, opt::kCompareKinds,
                                               opt::kCompareAttributes,    opt::kCompareTypes,       opt::kCompareReferences};
    return std::any_of(kDiffKeys.begin(), kDiffKeys.end(),
                       [&](const ZepOptionKey& reference) { return OptionKeyMatches(key, reference); });
}

// False for an empty list of changes; a payload of another type throws.
bool IsDiffOptionChanged(const std::any& payload) {
    const auto& changed = std::any_cast<const ZepOptionKeyList&>(payload);
    return std::any_of(changed.begin(), changed.end(), IsDiffOptionChangedInList);
}
