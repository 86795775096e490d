// The pair a.c - b.c of the chains fixture (build 1) in the call-graph
// table's pair graphs, and a frame that records what the panes tell it.
#pragma once

#include "chains_fixture.h"

#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "views/file_relation/file_pair_model.h"
#include "views/file_relation/file_relation_view3.h"

#include <QDir>
#include <QTemporaryDir>

class RecordingPairFrame : public FilePairFrame {
public:
    struct Shown {
        std::uint64_t key0, key1;
        std::vector<std::uint64_t> first, second;
        bool incoming;
    };
    void ShowPairInRelationView(std::uint64_t k0, const std::vector<CGraphNode*>& l0, std::uint64_t k1,
                                const std::vector<CGraphNode*>& l1, bool incoming) override {
        Shown s{k0, k1, {}, {}, incoming};
        for (CGraphNode* n : l0) s.first.push_back(n->key);
        for (CGraphNode* n : l1) s.second.push_back(n->key);
        shown.push_back(s);
        calls.push_back("show");
    }
    void FocusNodeInRelationView(std::uint64_t key) override {
        focused.push_back(key);
        calls.push_back("focus");
    }
    bool ShowFilePair(const ZEPNotify_FileRelReport& r) override {
        reports.push_back(r.outputFolder);
        return true;
    }
    std::vector<Shown> shown;
    std::vector<std::uint64_t> focused;
    std::vector<QString> reports;
    std::vector<std::string> calls;
};

class ChainsPair : public ChainsFileGraph {
protected:
    static constexpr std::uint64_t kKey = 0x300000;
    void SetUp() override {
        ChainsFileGraph::SetUp();
        ProjectManager::Instance().SetOptionForTest(opt::kFileBoxFocus, "FF0000");
        ProjectManager::Instance().SetOptionForTest(opt::kFileBoxFill, "00FF00");
        OpenChains(false);
        a = File("a.c");
        b = File("b.c");
        ASSERT_TRUE(a && b);
        table->BuildFilePairImpactGraph(kKey, {a->nameId, b->nameId}, {a->key, b->key});
        selection.pairKey = kKey;
        selection.fileKey[0] = a->key;
        selection.fileKey[1] = b->key;
        selection.fileNodeId[0] = a->nameId;
        selection.fileNodeId[1] = b->nameId;
        // In a folder of this test's own: test programs run side by side,
        // and the panes write their layout copies beside the pair's file.
        selection.pairText = QDir(pairFolder.path()).filePath(QStringLiteral("ソース関連_a.c-b.c.fgl2"));
        selection.incomingCount = 2;
        selection.outgoingCount = 5;
        selection.incomingDefault = true;
    }
    std::any Payload() const { return std::any(selection.ToPayload()); }
    // The chains pair as the relation list sends it, for the pair graph pane.
    std::any PairPayload(bool repeated = false) const {
        FilePairSelection s = selection;
        s.repeated = repeated;
        return std::any(s.ToPayload());
    }
    std::vector<QString> Names(const FilePairModel& m, int c) const {
        std::vector<QString> out;
        for (CGraphNode* r : m.rows[c]) out.push_back(r->GetName());
        return out;
    }
    QTemporaryDir pairFolder;
    CGraphNode* a = nullptr;
    CGraphNode* b = nullptr;
    FilePairSelection selection;
};
