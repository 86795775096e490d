// The process-wide notification hub and the observer base of every receiver.
// Kept free of Qt so that plain C++ units (and the C++17 state machine) can
// include it.
#pragma once

#include "core/option_keys.h"
#include "core/zep_notify_id.h"

#include <any>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using ZepOptionKey = std::vector<unsigned>;
using ZepOptionKeyList = std::vector<ZepOptionKey>;

struct ZepObserverSlot;

// Whether a view shows what it was asked to. Setting it counts as a step of
// the views (see ZepViewSteps), so that whoever waits for the views wakes at
// once instead of at its next poll.
class ZepDisplayMark {
public:
    ZepDisplayMark& operator=(bool shown);
    bool load() const { return m_shown.load(); }
    operator bool() const { return load(); }

private:
    std::atomic<bool> m_shown{false};
};

// The views' steps so far: marks set, the saved display restored. The open
// waits for the views with WaitForZepViewStep, which returns once the count
// differs from `seen` (true) or after `ms` (false).
std::uint64_t ZepViewSteps();
void NoteZepViewStep();
bool WaitForZepViewStep(std::uint64_t seen, int ms);

class ZEPObserver {
public:
    explicit ZEPObserver(int observerId);
    virtual ~ZEPObserver();
    ZEPObserver(const ZEPObserver&) = delete;
    ZEPObserver& operator=(const ZEPObserver&) = delete;

    virtual void OnZEPNotify(ZEPNotifyID id, std::any& payload) = 0;

    int GetObserverID() const { return m_nObserverID; }

    // Option keys whose changes this observer wants to see (notification 0).
    void AddOptionKey(ZepOptionKey key) { m_OptionKeys.push_back(std::move(key)); }
    const ZepOptionKeyList& OptionKeys() const { return m_OptionKeys; }
    bool IsOptionKeyRelevant(ZEPNotifyID id, const std::any& payload) const;

    std::recursive_mutex& HandlerLock() { return m_HandlerLock; }

    // Derived classes call this first in their destructor, so that no call
    // reaches a half-destroyed object; the base destructor calls it again.
    // Waits for this observer's handlers running on other threads.
    void Unregister();
    // True once Unregister has begun: a handler waiting for the owner's
    // thread gives up, since that thread now waits for the handler.
    bool IsLeaving() const { return m_leaving; }

    ZepDisplayMark DispCompleted;

private:
    friend class ZEPSubject;
    int m_nObserverID;
    std::atomic<bool> m_leaving{false};
    ZepOptionKeyList m_OptionKeys;
    std::recursive_mutex m_HandlerLock;
    std::shared_ptr<ZepObserverSlot> m_slot;
};

// Writes the "IN"/"OUT" trace lines around a handler.
class ZepNotifyTrace {
public:
    ZepNotifyTrace(ZEPNotifyID id, const char* signature);
    ~ZepNotifyTrace();
    // A handler that stops early (option filter) writes the IN line only.
    void Cancel() { m_out = false; }

private:
    int m_id;
    const char* m_signature;
    bool m_logged;
    bool m_out = true;
};

class ZEPSubject {
public:
    static ZEPSubject& Instance();

    // The payload stays the sender's; the hub copies what it keeps.
    void Notify(ZEPNotifyID id, std::any& payload, int target, bool async, int flag);
    void NotifyOptionUpdate(std::any& payload);
    void NotifyOptionUpdate(const ZepOptionKeyList& changed);

    // The typed sends, defined in core/zep_payload.h with the payload type of
    // each id: a payload of another type does not compile.
    template <ZEPNotifyID Id, class T>
    void Notify(const T& payload, int target, bool async, int flag);
    template <ZEPNotifyID... Ids, class T>
    void NotifyOneOf(ZEPNotifyID id, const T& payload, int target, bool async, int flag);

    // GUI target of flags 1 and 2: attached on the GUI thread right after the
    // application object exists, detached when it ends.
    void AttachGuiThread();
    void DetachGuiThread();
    bool IsGuiThread() const;

    // Stops and joins the notification threads; pending entries are dropped.
    void Shutdown();

    // Number of entries waiting in the queue (tests).
    std::size_t PendingCount() const;

    // Visits every registered observer in ascending id order with the
    // registry locked, so that none leaves meanwhile; the visitor reads only
    // (no notifying, no registering).
    void ForEachObserver(const std::function<void(ZEPObserver& observer)>& visit) const;
    // The same for the one observer of that id; false when none is registered.
    bool WithObserver(int id, const std::function<void(ZEPObserver& observer)>& visit) const;
    // The observer registered under id, or null. The pointer stays valid only
    // while that observer is registered: windows use it on the GUI thread for
    // peers that live there too.
    ZEPObserver* FindObserver(int id) const;

    struct Impl;

private:
    ZEPSubject();
    ~ZEPSubject();
    friend class ZEPObserver;
    std::shared_ptr<ZepObserverSlot> Register(ZEPObserver* observer);
    static void ReportUnlistedNotification(ZEPNotifyID id);
    void Unregister(const std::shared_ptr<ZepObserverSlot>& slot);
    std::unique_ptr<Impl> m_impl;
};

// The changed option keys of notification 0 as NotifyOptionUpdate sends
// them; null for its other form.
const ZepOptionKeyList* ChangedOptionKeys(const std::any& payload);
// The same where the other form is a fault: it throws std::bad_any_cast.
const ZepOptionKeyList& ChangedOptionKeyList(const std::any& payload);
bool OptionKeyMatches(const ZepOptionKey& changed, const ZepOptionKey& reference);
bool HasChangedOptionKey(const std::any& payload, const ZepOptionKey& reference);
bool IsDiffOptionChangedInList(const ZepOptionKey& key);
bool IsDiffOptionChanged(const std::any& payload);
