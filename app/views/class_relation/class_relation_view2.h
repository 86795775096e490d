// The graph of one pair of classes: the upper pane of the partial class
// relation frame. The file pair graph brings the pair's handling, its layout
// file in the project and the report pictures; this view shows the pair's
// class impact graph with the class menu, names the pair file after the two
// classes and sums the members of both classes in its metrics popup.
#pragma once

#include "views/class_relation/class_relation_view.h"
#include "core/view_ids/class_relation_ids.h"

class class_relation_view2 : public ClassGraphView<file_relation_view2> {
public:
    static constexpr int kObserverId = class_relation_ids::kPairGraphObserver;
    static constexpr unsigned kIconId = class_relation_ids::kPairGraphIcon;

    explicit class_relation_view2(CCallGraphTable* table, QObject* parent = nullptr);
    // Tells the class list (76, the member key) before the pair graph goes.
    ~class_relation_view2() override;

    // The pair's class impact graph; null while the key is zero.
    CGraphAttribute* GetGraphAttribute() override;
    // The member graph of a class of the pair (member key + class id), looked up only.
    CGraphAttribute* GetFileGraph(std::uint64_t classId) override;
    void BuildPairImpactGraph() override;
    void SetLayoutFilePaths() override;
    void SetLayoutFilePathsFrom(const QString& path) override;
    // "クラス関連_<class 1>-<class 2>.clgl2" in the project folder.
    QString PairGraphFilePath() const override;
    QString PlainPairGraphFilePath() const override { return PairGraphFilePath(); }
    QString PictureBaseName() const override;
    QString ClassText(int side) const;

    void ShowNodeMetricsPopup() override;

    // The pane's notification handler: 26 writes the pair graph file; a list
    // selection (82) without refresh is dropped once the pair is loaded;
    // 81 refreshes a shown popup; the rest goes to the base.
    void SavePairGraphFile(ZEPNotifyID id, std::any& payload);
    using file_relation_view2::SavePairGraphFile;

    ClassRelationMenuInput ClassMenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                            NodeSourcePosition& pos2) override;
    void RunClassMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                             const NodeSourcePosition& pos2) override;
    // With same-address groups: each group's leader and every member of it
    // that the pair's member graphs hold, each once.
    std::vector<CGraphNode*> NodesToToggleHidden(CGraphNode* node) override;
    // Node flag 2 set or cleared.
    static void SetNodeFolded(CGraphNode& node, bool folded);
};
