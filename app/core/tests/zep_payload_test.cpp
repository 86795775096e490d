// Typed notifications through the real hub: what a sender hands to
// Notify<Id> is what a receiver reads with ZepPayload<Id>, on every path.
#include "core/zep_payload.h"

#include <gtest/gtest.h>

#include <QString>
#include <any>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/tests/support/event_wait.h"

namespace {

// Keeps what each notification brought, read the typed way.
class TypedReceiver : public ZEPObserver {
public:
    explicit TypedReceiver(int id) : ZEPObserver(id) {}
    // Unregisters here and not only in the base class, because the members that OnZEPNotify writes
    // to are destroyed before the base destructor runs.
    ~TypedReceiver() override { Unregister(); }

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // Held for the whole handler, since the queued path runs it on another thread. Once
        // Count() has reached 1, the payload of that call is therefore stored too.
        std::lock_guard<std::mutex> g(m);
        // The id is noted before the payload is read, so a payload of the wrong type still leaves
        // its id behind when the read throws.
        ids.push_back(id);
        empty.push_back(!payload.has_value());
        threads.push_back(std::this_thread::get_id());
        switch (id) {
            case ZEP_NOTIFY_FIND:
                finds.push_back(ZepPayload<ZEP_NOTIFY_FIND>(payload));
                break;
            case ZEP_NOTIFY_FIND_LIST:
            case ZEP_NOTIFY_FIND_CLASS_LIST:
                // Both ids carry the same payload type, so one read naming the two serves both
                // cases.
                lists.push_back(ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST>(payload));
                break;
            case ZEP_NOTIFY_PROGRESS: {
                // A receiver changing its copy leaves the sender's alone.
                auto& p = ZepPayload<ZEP_NOTIFY_PROGRESS>(payload);
                progress.push_back(p.value);
                p.value = -1;
                break;
            }
            default:
                break;
        }
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> g(m);
        return ids.size();
    }

    // Public so that a test can hold it while it looks into the vectors below.
    std::mutex m;
    std::vector<ZEPNotifyID> ids;
    std::vector<bool> empty;
    std::vector<std::thread::id> threads;
    std::vector<findParam> finds;
    std::vector<ZEPNotify_FindListParam> lists;
    std::vector<int> progress;
};

ZEPSubject& TypedHub() { return ZEPSubject::Instance(); }

}  // namespace

TEST(TypedNotify, PayloadArrivesAsSentOnEachPath) {
    struct Case {
        const char* path;
        bool async;
        int flag;
    };
    const Case cases[] = {
        {"here", false, ZEP_DELIVER_HERE},
        {"queue", true, ZEP_DELIVER_HERE},
        {"gui post", false, ZEP_DELIVER_GUI_POST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TypedReceiver r(41001);
        const findParam sent{QStringLiteral("main*"), true, false, true, false};
        // The sender's object is const while handlers take a std::any they may change, so what the
        // handler gets is a copy wrapped for this call.
        TypedHub().Notify<ZEP_NOTIFY_FIND>(sent, 41001, c.async, c.flag);
        // The queued and posted cases have not necessarily run when Notify returns, so all three
        // go through the same wait.
        ASSERT_TRUE(PumpUntil([&] { return r.Count() == 1; }));
        // Declared after the receiver, so it is released before the receiver's destructor
        // unregisters.
        std::lock_guard<std::mutex> g(r.m);
        EXPECT_EQ(r.ids[0], ZEP_NOTIFY_FIND);
        EXPECT_EQ(r.finds[0].text, sent.text);
        EXPECT_EQ(r.finds[0].matchCase, sent.matchCase);
        EXPECT_EQ(r.finds[0].searchDown, sent.searchDown);
        EXPECT_EQ(r.finds[0].useWildcards, sent.useWildcards);
    }
}

TEST(TypedNotify, ReceiverChangesOnlyItsCopy) {
    TypedReceiver r(41002);
    ZEPNotify_Progress_InitialParam sent{0, 40};
    TypedHub().Notify<ZEP_NOTIFY_PROGRESS>(sent, 41002, false, ZEP_DELIVER_HERE);
    // The first handler set its copy to -1. Reading 40 a second time shows that each call wraps
    // the sender's value afresh.
    TypedHub().Notify<ZEP_NOTIFY_PROGRESS>(sent, 41002, false, ZEP_DELIVER_HERE);
    EXPECT_EQ(sent.value, 40);
    EXPECT_EQ(r.progress, (std::vector<int>{40, 40}));
}

TEST(TypedNotify, IdWithoutPayloadTravelsEmpty) {
    TypedReceiver r(41004);
    TypedHub().Notify<ZEP_NOTIFY_SEARCH_STALE>(ZepNoPayload{}, 41004, false, ZEP_DELIVER_HERE);
    ASSERT_EQ(r.ids.size(), 1u);
    EXPECT_EQ(r.ids[0], ZEP_NOTIFY_SEARCH_STALE);
    // ZepNoPayload only satisfies the typed call; the handler gets a std::any with no value, not
    // one holding a ZepNoPayload.
    EXPECT_TRUE(r.empty[0]);
}

TEST(TypedNotify, IdChosenAtRunTimeGoesOnlyWhenListed) {
    TypedReceiver r(41005);
    // The id is picked at run time, so the compiler cannot check it against the payload.
    // NotifyOneOf compares it with its listed ids instead, and an id outside the list is dropped
    // without an exception.
    const ZEPNotify_FindListParam sent{1, {7, 9}};
    for (ZEPNotifyID id : {ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_LIST})
        TypedHub().NotifyOneOf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST>(id, sent, 41005, false,
                                                                                 ZEP_DELIVER_HERE);
    // An id of the same payload type, but not among the sender's, is not sent.
    TypedHub().NotifyOneOf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST>(
        ZEP_NOTIFY_FIND_RELATION_NODES, sent, 41005, false, ZEP_DELIVER_HERE);
    EXPECT_EQ(r.ids, (std::vector<ZEPNotifyID>{ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_LIST}));
    ASSERT_EQ(r.lists.size(), 2u);
    EXPECT_EQ(r.lists[1].secondBuild, 1);
    EXPECT_EQ(r.lists[1].nodeIds, (std::vector<std::uint64_t>{7, 9}));
}

TEST(TypedNotify, StraightDeliveryBypassesTheHub) {
    TypedReceiver r(41006);
    // Calls the handler directly on this thread, so the result can be read at once without waiting
    // or locking.
    ZepDeliver<ZEP_NOTIFY_FIND>(r, findParam{QStringLiteral("x")});
    ASSERT_EQ(r.finds.size(), 1u);
    EXPECT_EQ(r.finds[0].text, QStringLiteral("x"));
    EXPECT_EQ(r.threads[0], std::this_thread::get_id());
}

TEST(TypedNotify, ReadOfAnotherTypeThrowsOrGivesNull) {
    std::any other = ZEPNotify_Progress_InitialParam{};
    // A std::any gives its value back only as the exact type stored. ZepPayload turns a mismatch
    // into an exception, ZepPayloadIf into a null pointer.
    EXPECT_THROW(ZepPayload<ZEP_NOTIFY_FIND>(other), std::bad_any_cast);
    EXPECT_EQ(ZepPayloadIf<ZEP_NOTIFY_FIND>(other), nullptr);
    std::any right = findParam{};
    EXPECT_NE(ZepPayloadIf<ZEP_NOTIFY_FIND>(right), nullptr);
    // A receiver reading a hand-made payload of another type fails the
    // synchronous sender, as any handler's fault does.
    TypedReceiver r(41007);
    EXPECT_THROW(TypedHub().Notify(ZEP_NOTIFY_FIND, other, 41007, false, ZEP_DELIVER_HERE),
                 std::bad_any_cast);
}

// An option update carries either a list of changed keys or a single flag. ChangedOptionKeys
// answers null for the flag form and ChangedOptionKeyList throws, while ZepPayloadIf knows only
// the flag form. A handler that may meet both has to test before it reads.
TEST(TypedNotify, OptionUpdateKeepsItsTwoForms) {
    std::any keys = ZepOptionKeyList{opt::kCompareDisassembly};
    std::any flag = ZEPNotify_OptionUpdateParam{1};
    ASSERT_NE(ChangedOptionKeys(keys), nullptr);
    EXPECT_EQ(*ChangedOptionKeys(keys), (ZepOptionKeyList{opt::kCompareDisassembly}));
    EXPECT_EQ(ChangedOptionKeys(flag), nullptr);
    EXPECT_THROW(ChangedOptionKeyList(flag), std::bad_any_cast);
    ASSERT_NE(ZepPayloadIf<ZEP_NOTIFY_OPTION_UPDATE>(flag), nullptr);
    EXPECT_EQ(ZepPayloadIf<ZEP_NOTIFY_OPTION_UPDATE>(flag)->changed, 1);
    EXPECT_EQ(ZepPayloadIf<ZEP_NOTIFY_OPTION_UPDATE>(keys), nullptr);
}
