// The program's one registration: every slot a layer lists is filled by it,
// and one left empty is named by the load hooks' report.
#include "callgraph/symbol_pair.h"
#include "core/frame_services.h"
#include "core/load_hook.h"
#include "core/view_table.h"
#include "project/project_open_threads.h"
#include "shell/quarrin_parts.h"
#include "views/kits/panes/graph_links.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/kits/panes/relation_panes.h"
#include "views/kits/panes/stack_panes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& n : names) all += (all.empty() ? "" : "; ") + n;
    return all;
}

}  // namespace

TEST(ProgramRegistration, EmptiedSlotIsNamedUntilTheRegistrationFillsItAgain) {
    ASSERT_TRUE(EmptyLoadHookSlots().empty()) << "the tests' main left empty: " << Joined(EmptyLoadHookSlots());
    struct Case {
        const char* named;  // a part of the slot's name in the report
        std::function<void()> empty;
    };
    const std::vector<Case> cases = {
        {"FrameServiceDefaults", [] { SetFrameServiceDefaults(nullptr); }},
        {"ZepViewRow", [] { SetViewRows(nullptr); }},
        {"ProjectMetricsLoader", [] { SetProjectMetricsLoader(nullptr); }},
        {"OneBuildLoaded", [] { SetOneBuildLoadedHook(nullptr); }},
        {"ZpSymNode", [] { SetSymbolCodeDiff({}); }},
        {"void (*)(int, unsigned long, int)", [] { SetHiddenNodeListOpener(nullptr); }},
        {"void (*)(unsigned long, unsigned long)", [] { SetUndetectedFunctionLinkOpener(nullptr); }},
        {"GraphReportPane", [] { SetGraphReportPaneMaker({}); }},
        {"StackListPane", [] { SetStackListPaneMaker({}); }},
        {"FilePanes", [] { SetRelationPaneMakers(RelationPairKind::kFile, {}); }},
        {"ClassPanes", [] { SetRelationPaneMakers(RelationPairKind::kClass, {}); }},
    };
    for (const Case& c : cases) {
        c.empty();
        const std::vector<std::string> empty = EmptyLoadHookSlots();
        ASSERT_EQ(empty.size(), 1u) << c.named << ": " << Joined(empty);
        EXPECT_NE(empty[0].find(c.named), std::string::npos) << c.named << " is reported as " << empty[0];
        RegisterQuarrinParts();
        EXPECT_TRUE(EmptyLoadHookSlots().empty()) << "the registration leaves empty: " << Joined(EmptyLoadHookSlots());
    }
    // The frame's services and the view rows are back, not only listed.
    EXPECT_TRUE(GetFrameServices().startProcess);
    EXPECT_FALSE(ViewRows().empty());
}
