// The program view: one text of one build as source, mixed listing or
// disassembly, paged through while the user moves past the loaded rows.
#pragma once

#include "core/zep_view.h"
#include "views/viewers/textview/mviewer.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>

class QScrollBar;
class CMViewWin;
struct findParam;
class MainTbl;
struct ProgramViewText;

class CMWinView : public ZEPCView, public ViewerHost {
    Q_OBJECT
public:
    explicit CMWinView(const QString& documentPath = {}, QWidget* parent = nullptr);
    ~CMWinView() override;

    // ViewerHost
    QWidget* HostWidget() override { return this; }
    QRect ClientRect() const override;
    QScrollBar* VScroll() override { return m_vbar; }
    QScrollBar* HScroll() override { return m_hbar; }
    ProgCtrl* Controller() override;
    std::string CurrentTag() override;
    std::string DocumentTag() override { return m_documentTag; }
    int HScrollLimit() override;

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;

    void OnUpdate();
    void LoadListing(int mode, bool reload, bool pcValue = false, bool useMarkedLine = false);
    int ExtendListing(int type, bool repeat);
    void ReloadListing();
    void OnZEPFind(const findParam& param);
    // The disassembly listing with the caret at the address (the table of
    // the address already opened); its title is the disassembly's.
    void ShowDisassemblyAt(std::uint64_t address);
    void FindInListing(const std::string& text, bool forward, bool matchCase);
    void SaveViewInfo(const QString& projectFolder);
    bool OnCommand(unsigned id);

    CMViewer* Viewer() const { return m_viewer.get(); }
    int CurrentMode() const { return m_mode; }
    std::uint64_t DisassemblyAddress() const { return m_disasmAddress; }
    // Where the key messages go (the main frame unless set).
    QPointer<QObject> messageTarget;
    // The listing holder of the main frame unless set.
    MainTbl* mainTable = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The document title as the title mode gives it: the file name or the whole path, with the build's tag.
    void ApplyTitleMode();
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the context menu offers depends on the text under the cursor.
    ProgramViewText MenuTextState();
    void SendToFrame(unsigned message);
    std::string TextName() const;
    void TakeMainFrameLink();

    std::string m_documentPath;
    std::string m_documentTag;
    bool m_initialised = false;
    CMViewWin* m_settings;
    std::unique_ptr<CMViewer> m_viewer;
    int m_appliedTitleMode = -1;
    int m_mode = 1;
    std::uint64_t m_disasmAddress = 0;  // the address the disassembly was opened at
    std::string m_lastSearch;
    QScrollBar* m_vbar = nullptr;
    QScrollBar* m_hbar = nullptr;
    std::map<int, unsigned> m_keys;  // key | modifiers -> command
};

// The document path given to a new program view, the view factory of both
// build templates and the frame's source services.
void RegisterProgramViewFactory();
// 32904: the configured folder opener on the file's folder, one argument, no shell.
void OpenFolderOfFile(const QString& file);
