// The bases of views and dialogs: observer id, docking settings, focus
// reports to the main frame and the term swap of dialog texts.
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
    // OnInitDialog unless it already ran: the first show runs it too, and a
    // dialog whose owner initialised it early must not build its controls twice.
    void InitDialogOnce();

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
