// The relation list of classes ("2クラス間関連リスト"): the file relation list
// on pairs of classes.
#pragma once

#include "views/relation_lists/file_rel_list_view.h"

// Overrides only what differs for classes; selection, menu handling, export and restoring stay in
// CFileRelListView. The constructor hands the base the observer, the icon and the notification
// that make it the class list.
class CClassRelListView : public CFileRelListView {
    Q_OBJECT
public:
    explicit CClassRelListView(QWidget* parent = nullptr);

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;

    CGraphAttribute* GetPairImpactGraph(std::uint64_t pairKey) override;
    QString GetExportBaseName() const override;
    QString GetPairLayoutExtension() const override;
    QString GetInfoFileExtension() const override;
    bool IsNodeInGraph(std::uint64_t nodeId) override;

    // Opens the base's lookup to callers outside the class. The result is null when no record is
    // selected.
    const RelationPairRecord* GetFirstSelectedRecord() const { return FirstSelectedRecord(); }

protected:
    QString PairFilePrefix() const override;
    unsigned SummaryCaption() const override;
    QString ShownCaption(unsigned stringId) const override;
    QString PairFileShortName(const QString& fullName) const override;
    // Build 0 is the analysed program, any other value the comparison.
    bool IsKnownNode(int build, std::uint64_t nameId) const override;
    int NodeListObserver() const override;
    void AdaptMenu(std::vector<MenuEntry>& menu) override;
    const std::vector<PairRelationRecord>* ModelRecords() const override;
};
