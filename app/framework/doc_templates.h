// Document templates as rows: resource id, document kind, frame kind, view
// factory, icon and build flag. Views are registered later by resource id.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

enum class ZepDocKind { ZEPDoc, ZEPOneDoc, ZEPMultiDoc, MWinDoc };
enum class ZepFrameKind { ZEPFrame, ZEPOneFrame, ZEPMultiFrame, ChildFrame };

class ZepDocTemplate;
class ZepFrame;

class ZepDocument : public QObject {
    Q_OBJECT
public:
    ZepDocument(ZepDocTemplate* docTemplate, const QString& path);
    ~ZepDocument() override;

    ZepDocTemplate* DocTemplate() const { return m_template; }
    const QString& PathName() const { return m_path; }
    ZepDocKind Kind() const;
    // The views of this document, first view first.
    std::vector<QWidget*> Views() const;
    void AddView(QWidget* view);

private:
    ZepDocTemplate* m_template;
    QString m_path;
    std::vector<QPointer<QWidget>> m_views;
};

// The frame around one view; owns its document.
class ZepFrame : public QWidget {
    Q_OBJECT
public:
    ZepFrame(ZepFrameKind kind, unsigned iconId, QWidget* parent = nullptr);

    ZepFrameKind Kind() const { return m_kind; }
    unsigned IconId() const { return m_iconId; }
    QWidget* View() const { return m_view; }
    ZepDocument* Document() const { return m_document; }

    // Puts the view into this frame; an existing view is moved here.
    void Host(QWidget* view);
    void SetDocument(ZepDocument* document);

protected:
    // The view's title is the frame's, and the frame's its tab's.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ZepFrameKind m_kind;
    unsigned m_iconId;
    QPointer<QWidget> m_view;
    QPointer<ZepDocument> m_document;
};

using ZepViewFactory = std::function<QWidget*(ZepDocument& document)>;

class ZepDocTemplate {
public:
    ZepDocTemplate(unsigned resourceId, ZepDocKind doc, ZepFrameKind frame, const char* viewClass,
                   bool buildFlag = true);
    ~ZepDocTemplate();
    ZepDocTemplate(const ZepDocTemplate&) = delete;
    ZepDocTemplate& operator=(const ZepDocTemplate&) = delete;

    unsigned ResourceId() const { return m_resourceId; }
    ZepDocKind DocKind() const { return m_docKind; }
    ZepFrameKind FrameKind() const { return m_frameKind; }
    const char* ViewClass() const { return m_viewClass; }
    bool BuildFlag() const { return m_buildFlag; }
    bool HasViewFactory() const { return static_cast<bool>(m_factory); }
    void SetViewFactory(ZepViewFactory factory) { m_factory = std::move(factory); }

    // Icon resource id given to the frames this template makes.
    unsigned IconId() const { return m_iconId; }
    void SetIconId(unsigned id) { m_iconId = id; }

    // Opens a new document with a new frame and view; null when the row
    // has no view yet (logged once per template) or the view fails.
    ZepDocument* OpenDocumentFile(const QString& path, bool makeVisible = true);
    // A frame for the document; an existing view is re-hosted instead of
    // building a new one.
    ZepFrame* CreateNewFrame(ZepDocument* document, QWidget* existingView = nullptr);

    const std::vector<ZepDocument*>& Documents() const { return m_documents; }

private:
    friend class ZepDocument;
    unsigned m_resourceId;
    ZepDocKind m_docKind;
    ZepFrameKind m_frameKind;
    const char* m_viewClass;
    bool m_buildFlag;
    unsigned m_iconId;
    bool m_loggedNoView = false;
    ZepViewFactory m_factory;
    std::vector<ZepDocument*> m_documents;
};

// The process-wide list of templates in registration order.
class ZepDocManager {
public:
    static ZepDocManager& Instance();

    ZepDocTemplate* AddDocTemplate(std::unique_ptr<ZepDocTemplate> docTemplate);
    const std::vector<std::unique_ptr<ZepDocTemplate>>& Templates() const { return m_templates; }
    // Every row of that resource id gets the view factory (also rows added later).
    void RegisterViewFactory(unsigned resourceId, ZepViewFactory factory);
    // The resource ids views were registered under, in registration order.
    std::vector<unsigned> FactoryIds() const;

    // Where new frames go (the main frame's MDI area); without a host a frame
    // is a top-level window.
    using FrameHost = std::function<void(ZepFrame* frame, bool makeVisible)>;
    void SetFrameHost(FrameHost host) { m_host = std::move(host); }
    const FrameHost& Host() const { return m_host; }

    // Drops every template (tests and the end of the program).
    void Clear();

private:
    std::vector<std::unique_ptr<ZepDocTemplate>> m_templates;
    std::vector<std::pair<unsigned, ZepViewFactory>> m_factories;
    FrameHost m_host;
};

// Empties the list, then appends every open document of every template,
// templates in registration order.
void CollectOpenDocuments(std::vector<ZepDocument*>& documents);
