/*
 * Drives a tooltip, a tool bar button and a header bar from calls made by their owner. For the
 * tooltip, tracking stores the cursor in the owner's coordinates, and relayed mouse moves are
 * compared with that point. The tools button stays in its bar, even when hidden, as the anchor
 * after which the tool actions are rebuilt. The header remembers the height given with its owner
 * view and reuses it when placed.
 */
#include "shell/small_controls.h"

#include <QAction>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QToolTip>
#include <QWidget>

void CToolTipCtrlEx::RelayMouseMove(const QPoint& pos) {
    if (m_tracked.y() != 0 && pos != m_tracked) {
        QToolTip::hideText();
        m_shown = false;
        // With the point cleared, further moves do nothing until TrackCursor stores a new one.
        m_tracked = QPoint();
    }
}

bool CToolTipCtrlEx::TrackCursor(QWidget* owner, const QPoint& globalCursor, QPoint& clientPos) {
    if (!owner) return false;
    m_tracked = owner->mapFromGlobal(globalCursor);
    clientPos = m_tracked;
    return true;
}

void CToolTipCtrlEx::Show(QWidget* owner, const QString& text, const QPoint& globalPos) {
    m_text = text;
    QToolTip::showText(globalPos, text, owner);
    m_shown = true;
}

CControlTools::CControlTools(QWidget* bar, QAction* button) : QObject(bar), m_bar(bar), m_button(button) {}

void CControlTools::Layout(const std::vector<ZepExternalTool>& tools, bool customising) {
    if (!m_bar || !m_button) return;
    QList<QAction*> actions = m_bar->actions();
    qsizetype at = actions.indexOf(m_button);
    if (at < 0) return;
    // The buttons of the last layout go first.
    for (qsizetype i = at + 1; i < actions.size() && actions[i]->data().toUInt() == ZEP_ID_TOOL_ENTRY; ++i) {
        // The loop walks a copy of the action list, so removals do not shift its indices; deferred
        // deletion lets an action finish a signal it is still delivering.
        m_bar->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    if (customising || tools.empty()) {
        m_button->setVisible(true);
        m_button->setEnabled(customising);
        return;
    }
    m_button->setVisible(false);
    actions = m_bar->actions();
    // Null when the button is last, which makes insertAction append. Inserting every tool before
    // this same action keeps their order: button, A, B, next.
    QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
    for (int i = 0; i < int(tools.size()); ++i) {
        auto* a = new QAction(tools[std::size_t(i)].title, m_bar);
        a->setData(unsigned(ZEP_ID_TOOL_ENTRY));
        a->setProperty("toolIndex", i);
        connect(a, &QAction::triggered, this, [this, i] {
            if (onTool) onTool(i);
        });
        m_bar->insertAction(before, a);
    }
}

QRect CHeaderCtrlEx::SetOwnerView(QWidget* owner, int height) {
    m_owner = owner;
    m_height = height;
    m_rect = owner ? owner->rect() : QRect();
    m_rect.setHeight(height);
    return m_rect;
}

void CHeaderCtrlEx::PlaceAtTop(QWidget* owner) {
    m_owner = owner;
    m_rect = owner ? owner->rect() : QRect();
    m_rect.setHeight(m_height);
    m_header->setGeometry(m_rect);
    m_header->show();
    m_header->update();
}

void CHeaderCtrlEx::InsertItemText(int index, int width, const QString& text, Qt::Alignment format) {
    auto* model = qobject_cast<QStandardItemModel*>(m_header->model());
    if (!model) {
        model = new QStandardItemModel(0, 0, m_header);
        m_header->setModel(model);
    }
    // The column has to exist before its text, alignment and width can be set.
    model->insertColumn(index);
    model->setHeaderData(index, Qt::Horizontal, text);
    model->setHeaderData(index, Qt::Horizontal, int(format), Qt::TextAlignmentRole);
    m_header->resizeSection(index, width);
}

bool CHeaderCtrlEx::GetItemLeftWidth(int index, int& left, int& width) const {
    if (index < 0 || index >= m_header->count()) return false;
    left = m_header->sectionPosition(index);
    width = m_header->sectionSize(index);
    return true;
}
