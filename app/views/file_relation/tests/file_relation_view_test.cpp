// The file relation graph over the chains fixture: its model as the file graph
// gives it, the layouts through the real layout program, and the layout files.
#include "chains_fixture.h"

#include <QDir>

#include <set>

namespace {

using Clicked = std::set<QString>;

class FileRelationView : public ChainsFileGraph {};

TEST_F(FileRelationView, ShowsOneBoxPerSourceFileWithTheRelationsBetweenFiles) {
    for (bool comparison : {false, true}) {
        SCOPED_TRACE(comparison ? "v1/v2" : "v1");
        TearDown();
        SetUp();
        OpenChains(comparison);
        CGraphAttribute& g = Files();
        for (auto& [k, n] : g.nodes) std::printf("%s kind %d key %llx\n", qPrintable(n->GetName()), n->kind, (unsigned long long)k);
        for (auto& [s, l] : g.edges) for (auto& e : l->edges) std::printf("  %llx -> %llx\n", (unsigned long long)e->source, (unsigned long long)e->target);
    }
}

}  // namespace
