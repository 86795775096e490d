// Drawing of the file relation graph: file boxes with their labels, the
// symbols inside opened boxes and the relation lines between them.
#include "views/file_relation/file_relation_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "views/call_stack/path_names.h"
#include "views/file_relation/file_relation_tip.h"
#include "views/function_call_view/render.h"
#include "views/metrics/metrics_manager.h"

#include <QPainter>

#include <algorithm>
#include <deque>

namespace {

constexpr std::uint32_t kAway = CGraphNode::kFoldedAway | CGraphNode::kHidden;
const QColor kLabelInk(26, 26, 26);

bool Meets(const QRect& visible, const QRectF& box) {
    return box.right() >= visible.left() && box.left() <= visible.right() && box.bottom() >= visible.top() &&
           box.top() <= visible.bottom();
}

}  // namespace

QColor FileBoxFillOption(int group, int item, const QColor& fallback) {
    const QString text = ProjectManager::Instance().GetOption(group, item, 0);
    GraphColor c{};
    if (!ParseColorHex(text, c)) {
        if (!text.isEmpty())
            WriteLogSeverity(kLogInfo, "[file_relation_view] colour option (%d, %d) is not a colour: %s", group, item,
                             text.toUtf8().constData());
        return fallback;
    }
    return QColor::fromRgbF(c.r, c.g, c.b, 0.25f);
}

int FileRelationPen(const CGraphNode& start, const CGraphNode& end, bool endInOpenedFile, std::uint32_t kinds) {
    if (start.IsFunctionKind() && end.IsVariableKind()) {
        const bool read = kinds & 0x40080, write = kinds & 0x80100;
        if (read && write) return 11;
        if (read) return 8;
        if (write) return 9;
        if (kinds & 0x10030) return 10;
        return 0;
    }
    if (!start.IsFunctionKind() && end.IsFunctionKind() && endInOpenedFile)
        return (kinds & 0x70) && !(kinds & 0x60e) ? 10 : 0;
    return 0;
}

int FileOutlineEntry(int kind) { return kind == 17 ? 1 : kind == 18 ? 2 : kind == 19 ? 3 : 12; }

void file_relation_view::ReloadGraphColors() {
    function_call_view::ReloadGraphColors();
    sourceFill = FileBoxFillOption(215, 190, QColor::fromRgbF(0.85f, 0.92f, 1.0f, 0.25f));
    focusedSourceFill = FileBoxFillOption(215, 216, QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.25f));
}

QString FileBoxLabel(QString name, bool fileNameOnly) {
    if (name.isEmpty()) return QStringLiteral("<<NO_NAME>>");
    if (fileNameOnly) {
        qsizetype cut = name.lastIndexOf(u'\\');
        if (cut < 0) cut = name.lastIndexOf(u'/');
        if (cut >= 0) name = name.mid(cut + 1);
    }
    return name;
}

QString file_relation_view::FileLabel(const CGraphNode& file) const { return FileBoxLabel(file.GetName(), showFileNameOnly); }

QString file_relation_view::GetNodeTipText(QRect* tipRect) {
    if (!m_table || ProjectManager::Instance().GetOption(319, 320) != QLatin1String("True")) return {};
    NodeSourcePosition p1, p2;
    CGraphNode *file = nullptr, *node = nullptr;
    GetSourceLocationsAt(m_ptMouse, p1, p2, file, node);
    m_bFileTip = node && IsFileNode(node);
    if (!node) return {};
    if (!m_bFileTip) return function_call_view::GetNodeTipText(tipRect);
    const auto counts = [&](int build) {
        FileNodeCounts c;
        MetricsManager::get_instance().CountFileMetrics(node, c, build, 0);
        const int b = build ? 1 : 0;
        return FileTipCounts{c[0].value[b], c[3].value[b], c[1].value[b], c[2].value[b]};
    };
    const FileTipCounts b1 = counts(0);
    const bool compare = IsComparison();
    const FileTipCounts b2 = compare ? counts(1) : FileTipCounts{};
    const QString title = QString::fromStdU16String(GetFileNameFromPath(node->GetName().toStdU16String()));
    if (tipRect) {
        const int hw = node->width / 2, hh = node->height / 2;
        *tipRect = QRect(QPoint(static_cast<int>((node->x - hw + 100) * zoom + scrollX),
                                static_cast<int>((node->y - hh + 100) * zoom + scrollY)),
                         QPoint(static_cast<int>((node->x + hw + 100) * zoom + scrollX),
                                static_cast<int>((node->y + hh + 100) * zoom + scrollY)));
    }
    return title + u'\n' + FileNodeTipText(b1, compare ? &b2 : nullptr);
}

void file_relation_view::DrawSelectedEdges(DrawTarget&, std::vector<CGraphNode*>) {}

bool file_relation_view::ResolveRelation(CGraphAttribute& g, CGraphAttribute& fg, const CEdge& e, RelationEnds& out) {
    CGraphAttribute* main = m_table ? m_table->MainGraph() : nullptr;
    const CGraphNode* s = main ? main->FindNode(e.source) : nullptr;
    const CGraphNode* d = main ? main->FindNode(e.target) : nullptr;
    if (!s || !d) return false;
    const std::uint64_t fs = BoxKeyOfMember(*s), ft = BoxKeyOfMember(*d);
    CGraphNode* boxA = g.FindNode(fs);
    CGraphNode* boxB = g.FindNode(ft);
    if (!boxA || !boxB) return false;
    const bool openA = IsBoxOpened(*boxA), openB = IsBoxOpened(*boxB);
    CGraphNode* from = openA ? fg.FindNode(e.source) : boxA;
    CGraphNode* to = nullptr;
    if (openB) {
        if (ft == fs) {
            to = fg.FindNode(e.target);
        } else if (showSymbolRelations) {
            CGraphAttribute* other = GetFileGraph(ft);
            to = other ? other->FindNode(e.target) : nullptr;
        } else {
            to = boxB;
            from = boxA;
        }
    } else {
        if (ft == fs) return false;
        to = boxB;
        if (!showSymbolRelations) from = boxA;
    }
    if (!from || !to) return false;
    if (hideVariables && (from->IsVariableKind() || to->IsVariableKind())) return false;
    if ((from->flags | to->flags | boxA->flags | boxB->flags) & kAway) return false;
    if ((from->flags | boxA->flags) & CGraphNode::kFolded) return false;
    out = {from, to, boxA, boxB, fs != ft ? g.FindEdge(fs, ft) : nullptr, openB};
    return true;
}

void file_relation_view::MarkRelationEnds(CGraphNode& from, CGraphNode& to) {
    for (CGraphNode* end : {&from, &to})
        if (std::find(markedNodes.begin(), markedNodes.end(), end) == markedNodes.end()) {
            end->flags |= CGraphNode::kFramed;
            markedNodes.push_back(end);
        }
}

void file_relation_view::DrawNodesAndEdges(DrawTarget& t) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!t.painter || !graphPresent || !m_table || !g) return;
    if (t.recordBends) m_bendPoints.clear();
    // Copies of relations that take the bends of their file edge; they live
    // for this drawing only, so that a picture and the screen never share them.
    std::deque<CEdge> copies;
    // The bends drawn on a copy are the file edge's: a drag moves those.
    std::map<const CEdge*, CEdge*> fileEdgeOfCopy;
    for (auto& [fileKey, fileNode] : g->nodes) {
        CGraphAttribute* fg = GetFileGraph(fileKey);
        if (!fg) continue;
        for (auto& [source, list] : fg->edges) {
            for (auto& e : list->edges) {
                RelationEnds ends;
                if (!ResolveRelation(*g, *fg, *e, ends)) continue;
                CGraphNode *from = ends.from, *to = ends.to, *boxB = ends.boxB;
                const bool openB = ends.openB;
                CEdge* drawn = e.get();
                if (ends.fileEdge && !ends.fileEdge->bends.empty()) {
                    copies.emplace_back();
                    CEdge& c = copies.back();
                    c.kinds = e->kinds;
                    c.source = e->source;
                    c.target = e->target;
                    c.flags = e->flags;
                    c.bends = ends.fileEdge->bends;
                    drawn = &c;
                    fileEdgeOfCopy[&c] = const_cast<CEdge*>(ends.fileEdge);
                }
                const int pen = FileRelationPen(*from, *to, openB && to != boxB, e->kinds);
                const bool highlighted = IsRelationHighlighted(e.get());
                // Only the screen's drawing marks: a picture may be drawn on a worker.
                if (highlighted && t.recordBends) MarkRelationEnds(*from, *to);
                DrawEdge(t, pen, from, to, drawn, highlighted);
            }
        }
    }
    if (t.recordBends)
        for (auto& [at, bend] : m_bendPoints)
            if (auto it = fileEdgeOfCopy.find(bend.first); it != fileEdgeOfCopy.end()) bend.first = it->second;
    QPainter& p = *t.painter;
    const bool anyRemembered = g->findPosition != 0;
    const auto skipped = [&](const CGraphNode& n) {
        return (n.flags & CGraphNode::kFoldedAway) && anyRemembered && g->findPosition != n.key;
    };
    for (auto& [key, np] : g->nodes) {
        const CGraphNode& n = *np;
        if (skipped(n)) continue;
        const double left = n.x - n.width * 0.5 + 100, top = n.y - n.height * 0.5 + 100;
        const QRectF box(left, top, n.width, n.height);
        if (!Meets(t.visible, box)) continue;
        const float op = (n.flags & kAway) ? m_fHiddenOpacity : 1.0f;
        QColor fill = (n.flags & CGraphNode::kSelected) ? focusedSourceFill : sourceFill;
        fill.setAlphaF(fill.alphaF() * op);
        const int entry = FileOutlineEntry(n.kind);
        const QColor outline = ToQColor(g_nodeFrameColors[entry], entry == 2 ? 0.2f : op);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 5, 5);
        p.setPen(QPen(outline, (n.flags & CGraphNode::kFolded) ? 10 : 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 5, 5);
        QColor ink = kLabelInk;
        ink.setAlphaF(op);
        p.setPen(ink);
        p.setFont(GraphNameFont(false, 16));
        p.drawText(QRectF(QPointF(left, top), QPointF(box.right(), top + 24)), Qt::AlignCenter, FileLabel(n));
    }
    for (auto& [key, np] : g->nodes) {
        const CGraphNode& n = *np;
        if (skipped(n) || !IsBoxOpened(n)) continue;
        CGraphAttribute* fg = GetFileGraph(key);
        if (!fg) continue;
        const bool dim = n.flags & kAway;
        for (auto& [sk, sym] : fg->nodes)
            if (!hideVariables || !sym->IsVariableKind()) DrawNode(t, sym.get(), false, dim);
    }
}

QImage file_relation_view::RenderGraph(int row, int column, const std::vector<std::uint64_t>&, int mode) {
    const int tw = static_cast<int>((m_fGraphWidth + 100) / std::max(1, m_nTilesX));
    const int th = static_cast<int>((m_fGraphHeight + 100) / std::max(1, m_nTilesY));
    const QSize size = mode == 1 ? ClientSize() : QSize(tw, th);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (mode == 1) {
        p.translate(scrollX, scrollY);
        p.scale(zoom, zoom);
    } else {
        p.translate(-(column * tw) - 50, -(row * th) - 50);
    }
    // A target of its own: the window may paint meanwhile.
    DrawTarget t{&p, 1, {}, false};
    t.visible = QRect(QPoint(0, 0), QPoint(static_cast<int>(m_fGraphWidth) + 100, static_cast<int>(m_fGraphHeight) + 100));
    if (m_table) DrawNodesAndEdges(t);
    return image;
}
