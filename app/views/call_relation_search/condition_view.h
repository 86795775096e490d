// The call-relation search condition pane: two condition pages (callee and
// caller search) of five rows each, the choice of result window and the
// search button that sends the request to that window.
#pragma once

#include "core/zep_view.h"

#include <array>
#include <cstdint>

class CHistoryComboBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
struct ZEPNotify_SearchCallRelationParam;

// The relation-kind filter of a row's boxes (call, reference, read, write,
// variable reference): the reference bit follows the call bit.
std::uint32_t CallRelationFilter(const std::array<bool, 5>& checked);

class CSearchCallRelationTab2 : public ZEPDialogBase {
    Q_OBJECT
public:
    enum { kRows = 5 };
    // kind 0: callee search, 1: caller search.
    CSearchCallRelationTab2(int kind, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    virtual void CreateConditionControls();
    void OnConditionChanged(int row);
    // The conditions up to the first empty row, the kind and the owner; the
    // used texts enter the combo histories.
    void BuildSearchRequest(ZEPNotify_SearchCallRelationParam& request);

    int Kind() const { return m_kind; }
    CHistoryComboBox* Combo(int row) const { return m_combo[std::size_t(row)]; }
    QCheckBox* Box(int row, int index) const { return m_boxes[std::size_t(row)][std::size_t(index)]; }
    QLabel* HelpText() const { return m_help; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Cascade(const std::array<QString, kRows>& texts);
    int m_kind;
    std::array<CHistoryComboBox*, kRows> m_combo{};
    std::array<std::array<QCheckBox*, 5>, kRows> m_boxes{};
    QLabel* m_help = nullptr;
};

class CSarchCallConditionView : public ZEPCView {
    Q_OBJECT
public:
    explicit CSarchCallConditionView(QWidget* parent = nullptr);
    ~CSarchCallConditionView() override;
    // Makes the pages; the first show makes them where nobody did.
    void OnInitialUpdate();
    void OnTabChanged(int index);
    void OnSearch();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;

    QTabWidget* Tabs() const { return m_tabs; }
    CSearchCallRelationTab2* Page(int index) const { return m_pages[std::size_t(index)]; }
    QRadioButton* RadioA() const { return m_radioA; }
    QRadioButton* RadioB() const { return m_radioB; }
    QPushButton* SearchButton() const { return m_search; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_initialised = false;
    QRect m_madeRect;  // the scroll area's, for it follows no later resize
    QScrollArea* m_scroll = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::array<CSearchCallRelationTab2*, 2> m_pages{};
    QRadioButton* m_radioA = nullptr;
    QRadioButton* m_radioB = nullptr;
    QPushButton* m_search = nullptr;
};
