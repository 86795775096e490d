// The bases of views and dialogs: observer id, docking settings, focus
// reports to the main frame, the term swap of dialog texts, and the
// source pop-up requests.
#pragma once

#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

inline constexpr int kTemporaryViewId = 0x7FFF0000;

// Docking settings of a view, read by the main frame.
struct ZepDockSettings {
    bool openDocked = false;
    int direction = 1;  // 1 right, 3 bottom
    QRect paneRect;
    int attachTo = 0;
    bool startHidden = false;
};

class ZEPViewObserver : public ZEPObserver {
public:
    // The placeholder kTemporaryViewId takes the next value of the counter.
    ZEPViewObserver(int observerId, const ZepDockSettings& settings);
    void OnZEPNotify(ZEPNotifyID, std::any&) override {}
    const ZepDockSettings& DockSettings() const { return m_settings; }

    static int ResolveId(int observerId);
    // Next id the placeholder gets (tests).
    static int PeekNextTemporaryId();

private:
    ZepDockSettings m_settings;
};

// Self-drawn views and viewers.
class ZEPCView : public QWidget, public ZEPViewObserver {
    Q_OBJECT
public:
    ZEPCView(unsigned templateId, int observerId, unsigned iconId, const ZepDockSettings& settings,
             QWidget* parent = nullptr);
    ~ZEPCView() override;
    QRect GetWindowRectInClient() const;

private:
    void OnFocusChanged(QWidget* old, QWidget* now);
};

// Views laid out from a form.
class ZEPFormView : public QWidget, public ZEPViewObserver {
    Q_OBJECT
public:
    ZEPFormView(unsigned templateId, int observerId, unsigned iconId, const ZepDockSettings& settings,
                QWidget* parent = nullptr);
    ~ZEPFormView() override;
    unsigned TemplateId() const { return m_templateId; }

private:
    void OnFocusChanged(QWidget* old, QWidget* now);
    unsigned m_templateId;
};

// What a partial graph view (call graph or class relation) tells the main
// frame: the node its graph grows from, 0 for a graph of several nodes;
// false while the view has no graph.
class ZepPartialGraphView {
public:
    virtual ~ZepPartialGraphView() = default;
    virtual bool GetRootNode(std::uint64_t& root) const = 0;
};

// The observer part of a view, or null.
ZEPViewObserver* GetViewObserver(QObject* object);
// The observer part of the view a frame holds, or null.
ZEPViewObserver* GetFrameViewObserver(QWidget* frame);

class ZEPDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit ZEPDialogBase(unsigned templateId, QWidget* parent = nullptr);
    unsigned TemplateId() const { return m_templateId; }
    int HelpContextId() const { return m_helpId; }
    void SetHelpContextId(int id) { m_helpId = id; }
    // The caption and every descendant's text through the term swap.
    virtual bool OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The OK and Cancel buttons at the bottom right: OK calls onOk, Cancel
    // rejects. The OK button is handed back for dialogs that enable it later.
    QHBoxLayout* MakeOkCancelRow(std::function<void()> onOk, bool okIsDefault, QPushButton** okButton = nullptr);

private:
    unsigned m_templateId;
    int m_helpId = 0;
    bool m_initialised = false;
};

// Where the help key of a dialog goes (the main frame's help with the
// dialog's context id).
std::function<void(int helpContextId)>& DialogHelpHandler();

// What the pop-up helpers read of a build's program object.
class ZepPopUpProgram {
public:
    virtual ~ZepPopUpProgram() = default;
    // {file id, line} per declaration, in the library's order.
    virtual std::vector<std::pair<std::uint64_t, int>> GetDDECLs(std::uint64_t node) = 0;
    virtual std::vector<std::uint64_t> GetNAssociatedIds(std::uint64_t node) = 0;
    virtual QString IdToStrW(std::uint64_t id) = 0;
    virtual QString GetNNameStrW(std::uint64_t id) = 0;
    virtual std::uint64_t GetNNameId(std::uint64_t id) = 0;
    // Name id of the stored node, or false when none is stored.
    virtual bool GetSymNodeNameId(std::uint64_t id, std::uint64_t& nameId) = 0;
};

struct ZepPopUpServices {
    std::function<ZepPopUpProgram*(bool build1)> program;
    // Modal selection list; the picked index, or -1 when closed without a pick.
    std::function<int(const QStringList& items)> select;
};
// The two builds' program objects and the selection list dialog.
ZepPopUpServices DefaultPopUpServices();
void SetPopUpServices(ZepPopUpServices services);

void OpenSourcePopUp(std::uint64_t node, ZEPNotify_SourcePosition& position, bool build1, bool externalEditor);
void NotifyViewPopUpSource(const ZEPNotify_SourcePosition& position, bool build1, bool externalEditor);
void OpenCompareSourcePopUp(std::uint64_t node1, std::uint64_t node2, ZEPNotify_DifferViewPopUpSourceParam& record,
                            bool build1First);

// The placeholder view: an empty form with the edit pop-up (menu 119).
class CZEPView : public ZEPFormView {
    Q_OBJECT
public:
    explicit CZEPView(QWidget* parent = nullptr);
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    QMenu* LastContextMenu() const { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QMenu> m_root;
    QPointer<QMenu> m_menu;
};
