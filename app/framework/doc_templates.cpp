/*
 * Opens documents from template rows: the template's factory builds a view, a new frame takes in
 * the view and the document, and the frame goes to the manager's host or becomes a window of its
 * own. Ownership runs from the manager to its templates and from a frame to its document, while a
 * template holds only plain pointers that the documents themselves add and remove. Deleting a
 * frame therefore also takes its document off the template's list. Titles travel outwards, from
 * view to frame to MDI window.
 */
#include "framework/doc_templates.h"

#include "framework/icon_registry.h"
#include "framework/term_strings.h"
#include "logging/log.h"

#include <QEvent>
#include <QIcon>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <algorithm>

ZepDocument::ZepDocument(ZepDocTemplate* docTemplate, const QString& path) : m_template(docTemplate), m_path(path) {
    // The destructor takes this entry out again through m_template, so a document must be gone
    // before its template is.
    m_template->m_documents.push_back(this);
}

ZepDocument::~ZepDocument() {
    auto& docs = m_template->m_documents;
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
}

ZepDocKind ZepDocument::Kind() const { return m_template->DocKind(); }

std::vector<QWidget*> ZepDocument::Views() const {
    std::vector<QWidget*> out;
    // A view deleted elsewhere leaves a null QPointer behind; it is skipped here, not removed from
    // m_views.
    for (const auto& v : m_views)
        if (v) out.push_back(v.data());
    return out;
}

void ZepDocument::AddView(QWidget* view) { m_views.emplace_back(view); }

ZepFrame::ZepFrame(ZepFrameKind kind, unsigned iconId, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_iconId(iconId) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Closing has to delete the frame, not just hide it, or the document it owns would stay open.
    setAttribute(Qt::WA_DeleteOnClose);
    if (HasZepIcon(iconId)) setWindowIcon(ZepIcon(iconId));
}

void ZepFrame::Host(QWidget* view) {
    if (!view) return;
    m_view = view;
    view->setParent(this);
    layout()->addWidget(view);
    view->show();
    // The filter sees only title changes from here on; a title the view already has is copied in
    // CreateNewFrame.
    view->installEventFilter(this);
}

bool ZepFrame::eventFilter(QObject* watched, QEvent* event) {
    // An empty title is ignored, so the caption taken from the template stays.
    if (watched == m_view && event->type() == QEvent::WindowTitleChange && !m_view->windowTitle().isEmpty())
        setWindowTitle(m_view->windowTitle());
    return QWidget::eventFilter(watched, event);
}

void ZepFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange)
        if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget())) child->setWindowTitle(windowTitle());
    QWidget::changeEvent(event);
}

void ZepFrame::SetDocument(ZepDocument* document) {
    m_document = document;
    // The frame owns its document: closing the frame closes the document.
    if (document) document->setParent(this);
}

ZepDocTemplate::ZepDocTemplate(unsigned resourceId, ZepDocKind doc, ZepFrameKind frame, const char* viewClass,
                               bool buildFlag)
    : m_resourceId(resourceId),
      m_docKind(doc),
      m_frameKind(frame),
      m_viewClass(viewClass),
      m_buildFlag(buildFlag),
      m_iconId(resourceId) {}

ZepFrame* ZepDocTemplate::CreateNewFrame(ZepDocument* document, QWidget* existingView) {
    QWidget* view = existingView;
    if (!view) {
        if (!m_factory) return nullptr;
        view = m_factory(*document);
        if (!view) return nullptr;
    }
    auto* frame = new ZepFrame(m_frameKind, m_iconId);
    frame->SetDocument(document);
    frame->Host(view);
    document->AddView(view);
    // A view without a title of its own is captioned by its template's
    // document string (its first field).
    QString title = view->windowTitle();
    // Only the part before the first line break counts: "Report\nRpt" would give "Report".
    if (title.isEmpty()) title = LoadTermString(m_resourceId).section(u'\n', 0, 0);
    if (!title.isEmpty()) frame->setWindowTitle(title);
    return frame;
}

ZepDocument* ZepDocTemplate::OpenDocumentFile(const QString& path, bool makeVisible) {
    if (!m_factory) {
        if (!m_loggedNoView) {
            m_loggedNoView = true;
            WriteLog("No view for document template %u (%s)", m_resourceId, m_viewClass);
        }
        return nullptr;
    }
    auto* document = new ZepDocument(this, path);
    ZepFrame* frame = CreateNewFrame(document, nullptr);
    if (!frame) {
        // CreateNewFrame returns null before any frame has taken the document, so nothing else
        // would delete it.
        delete document;
        return nullptr;
    }
    const auto& host = ZepDocManager::Instance().Host();
    if (host)
        host(frame, makeVisible);
    else if (makeVisible)
        frame->show();
    return document;
}

ZepDocManager& ZepDocManager::Instance() {
    static ZepDocManager manager;
    return manager;
}

ZepDocTemplate* ZepDocManager::AddDocTemplate(std::unique_ptr<ZepDocTemplate> docTemplate) {
    // The loop runs on after a match, so of several factories under one id the last registered
    // wins, just as it does for rows that RegisterViewFactory finds already present.
    for (auto& [id, factory] : m_factories)
        if (id == docTemplate->ResourceId()) docTemplate->SetViewFactory(factory);
    m_templates.push_back(std::move(docTemplate));
    return m_templates.back().get();
}

void ZepDocManager::RegisterViewFactory(unsigned resourceId, ZepViewFactory factory) {
    m_factories.emplace_back(resourceId, factory);
    for (auto& t : m_templates)
        if (t->ResourceId() == resourceId) t->SetViewFactory(factory);
}

std::vector<unsigned> ZepDocManager::FactoryIds() const {
    std::vector<unsigned> ids;
    for (const auto& f : m_factories) ids.push_back(f.first);
    return ids;
}

ZepDocTemplate::~ZepDocTemplate() {
    // A document goes with its frame; one without a frame goes alone.
    const auto docs = m_documents;
    // The loop runs over a copy because each delete reaches ~ZepDocument, which erases from
    // m_documents and would invalidate the iterators.
    for (ZepDocument* d : docs) {
        if (auto* frame = qobject_cast<ZepFrame*>(d->parent()))
            delete frame;
        else
            delete d;
    }
}

void ZepDocManager::Clear() {
    m_templates.clear();
    m_factories.clear();
    m_host = nullptr;
}

void CollectOpenDocuments(std::vector<ZepDocument*>& documents) {
    documents.clear();
    for (const auto& t : ZepDocManager::Instance().Templates())
        for (ZepDocument* d : t->Documents()) documents.push_back(d);
}
