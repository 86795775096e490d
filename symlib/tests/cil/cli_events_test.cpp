// Event subscriptions and delegate invocations that the IL pass records on
// mcs's code, and the recorders' own rules.
#include "cli_analysed.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace cli_test;

std::vector<uint64_t> Ids(const std::vector<uint32_t>& tokens) { return {tokens.begin(), tokens.end()}; }

TEST(CliEvents, SubscriptionsAndCallersOfTheFixture) {
    Analysed a("App.exe");
    CLI& cli = *a.cli;
    uint32_t event = 0x14000001;
    uint32_t handler = a.Token("Shapes.App.Program::Handler(object, int)");
    uint32_t lambda = a.Token("Shapes.App.Program::<Main>m__0(object, int)");
    uint32_t main = a.Token("Shapes.App.Program::Main(string[])");

    struct Case {
        const char* instance;
        uint32_t handler;
        uint32_t event;
    } cases[] = {
        {"Shapes.App.Program::<>f__mg$cache0.OnChanged", handler, event},
        {"Shapes.App.Program::<>f__mg$cache1.OnChanged", handler, event},
        {"Shapes.App.Program::<>f__am$cache0.OnChanged", lambda, event},
        {"Shapes.App.Form1::button1.Click", a.Token("Shapes.App.Form1::OnClick(object, System.EventArgs)"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        ZpSymNode n = a.Named(c.instance);
        EXPECT_EQ(n.kind, 84);
        EXPECT_EQ(n.m_Id >> 24, 0x60u);
        uint32_t id = static_cast<uint32_t>(n.m_Id);
        std::vector<uint64_t> handlers;
        ASSERT_TRUE(cli.GetNEventHandlers(id, handlers));
        EXPECT_EQ(handlers, Ids({c.handler}));  // the same handler added twice is listed once
        uint32_t owner = c.event ? c.event : a.Token("Lib.Button::Click");
        std::vector<uint64_t> instances;
        ASSERT_TRUE(cli.GetNEventInstances(owner, instances));
        EXPECT_NE(std::find(instances.begin(), instances.end(), id), instances.end());
        // The instance is reached through its field.
        uint32_t field = cli.GetFieldForEventInstances(id);
        EXPECT_EQ(a.Name(a.Node(field)) + "." + std::string(c.instance).substr(std::string(c.instance).rfind('.') + 1),
                  c.instance);
    }
    // An event of another assembly gets one reference node.
    ZpSymNode click = a.Named("Lib.Button::Click");
    EXPECT_EQ(click.kind, 85);
    EXPECT_EQ(click.m_Id >> 24, 0x70u);
    EXPECT_EQ(cli.GetFieldForEventInstances(static_cast<uint32_t>(click.m_Id)), 0u);
    EXPECT_EQ(cli.GetFieldForEventInstances(event), cli.CliEventFieldByEvent.at(event));

    // Raise invokes the event's delegate; Main invokes one held in a local.
    std::vector<uint64_t> callers;
    ASSERT_TRUE(cli.GetNCallerForEvent(event, callers));
    EXPECT_EQ(callers, Ids({a.Token("Shapes.Core.Shape::Raise(int)")}));
    callers.clear();
    ASSERT_TRUE(cli.GetNCallerForEvent(0, callers));
    EXPECT_NE(std::find(callers.begin(), callers.end(), main), callers.end());
}

// Model raises Changed from Set and Saved from Save (v2's Set loads a field
// after the event's; Save passes EventArgs.Empty); Listener.Attach adds
// OnSaved and OnChanged straight to the events, v2's Attach OnSavedCount too.
TEST(CliEvents, CallersAndHandlersOfTheClassesFixture) {
    for (const char* build : {"v1", "v2"}) {
        SCOPED_TRACE(build);
        Analysed a(std::string("../classes/cs/") + build + "/Classes.exe");
        ASSERT_TRUE(a.cli);
        CLI& cli = *a.cli;
        auto event = [&](const std::string& name) -> uint32_t {
            for (auto& [id, n] : a.symNodes)
                if (n.kind == 71 && a.Name(n) == name) return static_cast<uint32_t>(id);
            ADD_FAILURE() << "no event " << name;
            return 0;
        };
        const uint32_t changed = event("Classes.Model::Changed"), saved = event("Classes.Model::Saved");
        std::vector<uint64_t> callers;
        cli.GetNCallerForEvent(changed, callers);
        EXPECT_EQ(callers, Ids({a.Token("Classes.Model::Set(int)")}));
        callers.clear();
        cli.GetNCallerForEvent(saved, callers);
        EXPECT_EQ(callers, Ids({a.Token("Classes.Model::Save()")}));
        std::vector<uint64_t> handlers;
        cli.GetNEventHandlers(changed, handlers);
        EXPECT_EQ(handlers, Ids({a.Token("Classes.Listener::OnChanged(object, int)")}));
        handlers.clear();
        cli.GetNEventHandlers(saved, handlers);
        std::vector<uint32_t> expected = {a.Token("Classes.Listener::OnSaved(object, System.EventArgs)")};
        if (std::string(build) == "v2")
            expected.insert(expected.begin(), a.Token("Classes.Listener::OnSavedCount(object, System.EventArgs)"));
        std::sort(handlers.begin(), handlers.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(handlers, Ids(expected));
    }
}

TEST(CliEvents, RecorderRules) {
    Analysed a("App.exe", false);
    CLI& cli = *a.cli;
    uint32_t event = 0x14000001;
    uint32_t h1 = a.Token("Shapes.App.Program::Handler(object, int)");
    uint32_t h2 = a.Token("Shapes.App.Program::Main(string[])");
    uint32_t field = a.Token("Shapes.App.Form1::button1");
    uint32_t addClick = a.Token("Lib.Button::add_Click(System.EventHandler)");
    // Two methods add to the same field-and-event pair: one instance.
    cli.AddEventHandler(field, addClick, h1);
    cli.AddEventHandler(field, addClick, h2);
    cli.AddEventHandler(field, addClick, h1);
    uint32_t instance = static_cast<uint32_t>(a.Named("Shapes.App.Form1::button1.Click").m_Id);
    EXPECT_EQ(cli.CliEventAddedMethodMap.at(instance), (std::vector<uint32_t>{h1, h2}));
    uint32_t ref = static_cast<uint32_t>(a.Named("Lib.Button::Click").m_Id);
    EXPECT_EQ(cli.CliMethodSemanticsMap.at(ref), std::vector<uint32_t>{instance});
    EXPECT_EQ(cli.CliEventRefCount, 1);
    // Field 0: recorded under the token given, no node made.
    auto before = a.symNodes.size();
    cli.AddEventHandler(0, event, h1);
    EXPECT_EQ(cli.CliEventAddedMethodMap.at(event), std::vector<uint32_t>{h1});
    EXPECT_EQ(a.symNodes.size(), before);
    // A field without a node: the event becomes its own instance.
    cli.AddEventHandler(0x04FFFFFF, event, h2);
    EXPECT_EQ(cli.CliEventAddedMethodMap.at(event), (std::vector<uint32_t>{h1, h2}));
    // Callers: an event without a node or of another kind records nothing.
    cli.AddEventCaller(0, 0x14000099, h1);
    cli.AddEventCaller(0, h2, h1);
    cli.AddEventCaller(0, 0, h1);
    EXPECT_TRUE(cli.CliEventCallerMethodMap.empty());
    cli.AddEventCaller(cli.CliEventFieldByEvent.at(event), 0, h1);
    cli.AddEventCaller(0, event, h2);
    cli.AddEventCaller(0, event, h2);
    EXPECT_EQ(cli.CliEventCallerMethodMap.at(event), (std::vector<uint32_t>{h1, h2}));
    cli.AddEventCaller(a.Token("Shapes.Core.Shape::Count"), 0, h1);
    EXPECT_EQ(cli.CliEventCallerMethodMap.at(0), std::vector<uint32_t>{h1});
    std::vector<uint64_t> none;
    EXPECT_FALSE(cli.GetNEventHandlers(0x60000099, none));
    EXPECT_EQ(cli.GetFieldForEventInstances(0x60000099), 0u);
}

}  // namespace
