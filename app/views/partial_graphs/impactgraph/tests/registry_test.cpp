// The registry of open partial call graphs as the views keep it: opening,
// reselecting and closing views in several orders. The views have no frame
// yet, so only the registry steps run.
#include "partial_fixture.h"

#include "core/zep_subject.h"

#include <map>

namespace {

class Registry : public PartialGraphTest {};

struct Step {
    int view;       // index into the views of the case
    char op;        // 'r' root selection, 'm' several nodes, 'c' close
    std::uint64_t root = 0;
};
struct Expect {
    int count;
    int recent;  // index of the view, -1 none
    std::map<int, std::vector<std::uint64_t>> lists;  // by view index
};
struct Case {
    const char* name;
    std::vector<Step> steps;
    Expect after;
};

TEST_F(Registry, OpenReselectAndCloseOrders) {
    const std::vector<std::uint64_t> several = {11, 12, 13};
    const std::vector<Case> cases = {
        {"first root counts once", {{0, 'r', 5}}, {1, -1, {{0, {5}}}}},
        {"second root changes nothing", {{0, 'r', 5}, {0, 'r', 6}}, {1, -1, {{0, {5}}}}},
        {"several nodes", {{0, 'm'}}, {0, 0, {{0, several}}}},
        {"root view closed", {{0, 'r', 5}, {0, 'c'}}, {0, -1, {}}},
        {"two roots, first closed", {{0, 'r', 5}, {1, 'r', 6}, {0, 'c'}}, {1, -1, {{1, {6}}}}},
        // A counted view whose last selection had no root still gives its count back.
        {"root then several, closed", {{0, 'r', 5}, {0, 'm'}, {0, 'c'}}, {0, -1, {}}},
        // A newer view of several nodes stays the one the frame reuses.
        {"older rootless closed", {{0, 'm'}, {1, 'm'}, {0, 'c'}}, {0, 1, {{1, several}}}},
        {"root view closed keeps rootless", {{0, 'm'}, {1, 'r', 7}, {1, 'c'}}, {0, 0, {{0, several}}}},
        {"several then root, closed", {{0, 'm'}, {0, 'r', 5}, {0, 'c'}}, {0, -1, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRegistry();
        std::vector<std::unique_ptr<function_call_view_partial>> views;
        views.resize(2);
        for (auto& v : views) v = std::make_unique<function_call_view_partial>();
        std::vector<int> ids;
        for (auto& v : views) ids.push_back(v->GetObserverID());
        for (const Step& s : c.steps) {
            if (s.op == 'c') {
                views[s.view].reset();
                continue;
            }
            Send(*views[s.view], 33, s.op == 'r' ? Selection(s.root) : Selection(0, several));
        }
        EXPECT_EQ(theApp().m_nPartialCallGraphCount, c.after.count);
        EXPECT_EQ(theApp().m_nPartialCallGraphRecent, c.after.recent < 0 ? -1 : ids[c.after.recent]);
        std::map<std::uint64_t, std::vector<std::uint64_t>> expected;
        for (const auto& [index, list] : c.after.lists) expected[std::uint64_t(ids[index])] = list;
        EXPECT_EQ(theApp().m_mapPartialCallGraph, expected);
        for (auto& v : views) {
            if (v) {
                EXPECT_EQ(v->Frame(), nullptr);
            }
        }
    }
}

TEST_F(Registry, AnotherPayloadTypeGoesBackToTheSenderUnchanged) {
    function_call_view_partial view;
    Send(view, 33, Selection(5));
    const auto before = theApp().m_mapPartialCallGraph;
    std::any wrong = 42;
    EXPECT_THROW(ZEPSubject::Instance().Notify(ZEP_NOTIFY_TAGCLOUD_SELECT, wrong, view.GetObserverID(), false,
                                               ZEP_DELIVER_HERE),
                 std::bad_any_cast);
    EXPECT_EQ(theApp().m_nPartialCallGraphCount, 1);
    EXPECT_EQ(theApp().m_nPartialCallGraphRecent, -1);
    EXPECT_EQ(theApp().m_mapPartialCallGraph, before);
    EXPECT_EQ(view.Selection().impactKey & ~function_call_view_partial::kRootBit, 5u);
}

TEST_F(Registry, ClosingDeletesTheGraphListFile) {
    auto view = std::make_unique<function_call_view_partial>();
    const ZEPNotify_TagCloudSelectParamFromCallGraph p = Selection(5);
    {
        QFile file(p.graphFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cgl");
    }
    Send(*view, 33, p);
    ASSERT_TRUE(QFile::exists(p.graphFile));
    view.reset();
    EXPECT_FALSE(QFile::exists(p.graphFile));
}

}  // namespace
