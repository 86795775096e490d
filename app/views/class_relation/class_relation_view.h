// The class relation graph: one box per class, one line per pair of classes
// whose members call or access each other. A box opens to show the class's
// members as a small graph of their own. Drawing, layouts and the mouse are
// the file relation graph's; this view supplies the class graph, its member
// graphs, the layout file names, the tip, the metrics popup and the menu.
#pragma once

#include "views/file_relation/file_relation_view.h"

struct ClassRelationMenuInput;
struct ClassTipCounts;

class class_relation_view : public file_relation_view {
public:
    static constexpr int kObserverId = 33129;
    static constexpr int kClassListId = 33135;

    explicit class_relation_view(CCallGraphTable* table, QObject* parent = nullptr);
    ~class_relation_view() override;

    // Zero for the whole class graph, else the class impact graph of the key
    // (whose member graphs are registered under key + class id).
    std::uint64_t graphKey = 0;

    CGraphAttribute* GetGraphAttribute() override;
    // The member graph of a class (class id, plus the member key in impact mode).
    CGraphAttribute* GetFileGraph(std::uint64_t classId) override;
    std::uint64_t BoxKeyOfMember(const CGraphNode& member) const override;
    // The class of a member node id; false when the id is no member.
    bool GetGroupOfNode(std::uint64_t nodeId, std::uint64_t& classId) const;
    void SetLayoutFilePaths() override;
    // Builds the class graph anew and tells the class list (57, synchronously).
    void RebuildFileGraph() override;

    QString GetNodeTipText(QRect* tipRect) override;
    void ShowNodeMetricsPopup() override;
    // The class counts of a box in one build (0 or 1); -1 where it is absent.
    ClassTipCounts ClassCountsOf(const CGraphNode& classNode, int build);

    ClassRelationMenuInput ClassMenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                            NodeSourcePosition& pos2);
    std::vector<MenuEntry> ContextMenuAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                         NodeSourcePosition& pos2) override;
    void RunContextCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                           const NodeSourcePosition& pos2) override {
        RunClassMenuCommand(id, node, pos1, pos2);
    }
    void RunClassMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                             const NodeSourcePosition& pos2);
    void OnZEPNotify(ZEPNotifyID id, std::any& payload);

    // The nodes 32961 and 33029 act on: the clicked one, the selected members
    // and, unless a member was clicked, the selected classes.
    std::vector<CGraphNode*> TargetNodes(CGraphNode* node) const;
    // Whether the graph shown or a member graph of its classes passes the test.
    bool AnyGraphOfClasses(bool (*test)(const CGraphAttribute&));
};
