// The class relation graph: one box per class, one line per pair of classes
// whose members call or access each other. A box opens to show the class's
// members as a small graph of their own. Drawing, layouts and the mouse are
// the file relation graph's; this view supplies the class graph, its member
// graphs, the layout file names, the tip, the metrics popup and the menu.
#pragma once

#include "views/file_relation/file_relation_view.h"
#include "views/file_relation/file_relation_view2.h"
#include "core/view_ids/class_relation_ids.h"

struct ClassRelationMenuInput;
struct ClassTipCounts;

// The class of a member node id; false when the id is no member (or no table).
bool ClassOfMember(const CCallGraphTable* table, std::uint64_t nodeId, std::uint64_t& classId);

// What the whole class graph and the graph of one class pair share: member
// boxes by class, the class menu and its class commands. `Base` is the file
// relation graph or the file pair graph.
template <class Base>
class ClassGraphView : public Base {
public:
    using Base::Base;

    bool GetGroupOfNode(std::uint64_t nodeId, std::uint64_t& classId) const {
        return ClassOfMember(this->m_table, nodeId, classId);
    }
    std::uint64_t BoxKeyOfMember(const CGraphNode& member) const override;

    virtual ClassRelationMenuInput ClassMenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                    NodeSourcePosition& pos2);
    std::vector<MenuEntry> ContextMenuAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                         NodeSourcePosition& pos2) override;
    void RunContextCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                           const NodeSourcePosition& pos2) override {
        RunClassMenuCommand(id, node, pos1, pos2);
    }
    // 32959, 33029 and 33133 here; the rest as the base runs them.
    virtual void RunClassMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                     const NodeSourcePosition& pos2);

    // The nodes 32961 and 33029 act on: the clicked one, the selected members
    // and, unless a member was clicked, the selected classes.
    std::vector<CGraphNode*> TargetNodes(CGraphNode* node) const;
    // Whether the graph shown or a member graph of its classes passes the test.
    bool AnyGraphOfClasses(bool (*test)(const CGraphAttribute&));
};
extern template class ClassGraphView<file_relation_view>;
extern template class ClassGraphView<file_relation_view2>;

class class_relation_view : public ClassGraphView<file_relation_view> {
public:
    static constexpr int kObserverId = class_relation_ids::kGraphObserver;
    static constexpr int kClassListId = ZEP_OBSERVER_CLASS_RELATION_LIST;

    explicit class_relation_view(CCallGraphTable* table, QObject* parent = nullptr);
    ~class_relation_view() override;

    // Zero for the whole class graph, else the class impact graph of the key
    // (whose member graphs are registered under key + class id).
    std::uint64_t graphKey = 0;

    CGraphAttribute* GetGraphAttribute() override;
    // The member graph of a class (class id, plus the member key in impact mode).
    CGraphAttribute* GetFileGraph(std::uint64_t classId) override;
    void SetLayoutFilePaths() override;
    // Builds the class graph anew and tells the class list (57, synchronously).
    void RebuildFileGraph() override;

    QString GetNodeTipText(QRect* tipRect) override;
    // Monospaced with full-width glyphs twice as wide, so the labels padded
    // to their code-page bytes line up.
    QFont TipTextFont() const override;
    void ShowNodeMetricsPopup() override;
    // The class counts of a box in one build (0 or 1); -1 where it is absent.
    ClassTipCounts ClassCountsOf(const CGraphNode& classNode, int build);

    void OnZEPNotify(ZEPNotifyID id, std::any& payload);
};
