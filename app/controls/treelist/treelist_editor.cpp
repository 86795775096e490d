// Edit starts and the in-place editor of the tree-list widget.
#include "controls/treelist/treelist_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstring>
#include <vector>

#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_internal.h"
#include "controls/treelist/treelist_widget.h"

namespace treelist {

namespace {

// Starts, runs and finishes the editing of one cell. StartCellEdit works from the column's own
// settings, while RequestEdit asks the parent; both pack their wishes into one word for
// OpenEditor, which builds and fills a line edit or combo box. Return, Escape and loss of focus
// arrive in eventFilter and lead to EndEdit, which reports the result and stores the text. A
// nonzero editItem marks an open edit, and editor_, editorChanged_ and textFromParent_ carry its
// state from start to end.
std::function<Qt::KeyboardModifiers()>& Modifiers() {
    static std::function<Qt::KeyboardModifiers()> m;
    return m;
}

// Choices of a column: a pointer array ended by null, or one separated string.
std::vector<std::u16string> SplitChoices(const WCHAR* const* array, const WCHAR* string, uint32_t count,
                                         char16_t separator, size_t maxLength) {
    std::vector<std::u16string> out;
    // A count of 0 means that none was given: the null entry or the end of the string stops the
    // list, at the latest after 1024 choices.
    if (count == 0) count = 1024;
    if (array) {
        // The count is tested before the entry is read, so an array with exactly count entries
        // needs no null at its end.
        for (uint32_t i = 0; i < count && array[i]; ++i) out.emplace_back(std::u16string(array[i]).substr(0, maxLength));
    } else if (string) {
        std::u16string all(string), part;
        for (char16_t c : all) {
            if (c == separator) {
                out.push_back(part.substr(0, maxLength));
                part.clear();
                if (out.size() >= count) return out;
            } else {
                part += c;
            }
        }
        // The text after the last separator is a choice too, even when empty: "A|B|" split at '|'
        // gives A, B and an empty choice.
        if (out.size() < count) out.push_back(part.substr(0, maxLength));
    }
    return out;
}

std::vector<std::u16string> ColumnChoices(const TreeListColumn& col, size_t maxLength) {
    if (!col.choices) return {};
    // Bit 0x08 decides how the untyped choices pointer is read: as an array of strings when set,
    // as one separated string when clear. Flag and pointer must change together.
    if (col.editFlags & 0x08)
        return SplitChoices(static_cast<const WCHAR* const*>(col.choices), nullptr, col.choiceCount, 0, maxLength);
    return SplitChoices(nullptr, static_cast<const WCHAR*>(col.choices), col.choiceCount,
                        char16_t(col.choiceSeparator), maxLength);
}

// Cells beyond column 0 take only the bits 0xE2 (selected and the three expansion bits) from the
// item and the rest from their own entry. Item state 0x2030 with cell state 0x1000 gives 0x1020:
// the item's bold bit and state image do not carry over. An item that is gone gives 0.
uint16_t CellState(TreeListData* d, uint32_t item, uint32_t column) {
    BaseItem* it = Item(d, item);
    if (!it) return 0;
    if (column == 0) return it->state;
    ExtraItem* cell = Cell(d, item, column);
    return uint16_t((it->state & 0xE2) | (cell ? cell->state : 0));
}

// Returns a copy, so the text stays usable while the cell is changed or the parent is notified.
std::u16string CellText(TreeListData* d, uint32_t item, uint32_t column) {
    uint32_t length = 0;
    const WCHAR* t = FetchText(d, item, column, 0, &length);
    return t ? std::u16string(t, length) : std::u16string();
}

}  // namespace

// The function is shared by all widgets of the process. Passing an empty one brings back the real
// keyboard state.
void TreeListWidget::SetModifiersForTest(std::function<Qt::KeyboardModifiers()> modifiers) {
    Modifiers() = std::move(modifiers);
}

// Queries the keyboard as it is now, not as it was at the last event Qt delivered.
Qt::KeyboardModifiers TreeListWidget::KeyState() {
    return Modifiers() ? Modifiers()() : QApplication::queryKeyboardModifiers();
}

// Holds the lock for the whole message, including the notifications sent from within it. EndEdit
// and eventFilter may take it again on the same thread because it is recursive.
LRESULT TreeListWidget::WindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    switch (message) {
    case TVM_EDITLABELW:
        // A marker in the bits above the low byte turns the message into a request to the parent:
        // 0xF5A5A503 asks for column 3 as if Return had been pressed. Other values go to
        // OpenEditor as its packed word.
        if ((wParam >> 8) == 0xF5A5A5) return RequestEdit(uint32_t(lParam), uint32_t(wParam & 0xFF), 13, 0);
        return LRESULT(reinterpret_cast<intptr_t>(OpenEditor(uint32_t(lParam), uint32_t(wParam))));
    case TVM_ENDEDITLABELNOW: return EndEdit(wParam ? 0 : 1);
    case TVM_CREATEDRAGIMAGE: return LRESULT(CreateDragImage(uint32_t(lParam), uint32_t(wParam)));
    // editor_ stays set after an edit, because EndEdit only hides the widget, so editItem decides
    // whether there is an editor to report.
    case TVM_GETEDITCONTROL: return d->editItem ? LRESULT(reinterpret_cast<intptr_t>(editor_)) : 0;
    default: return 0;
    }
}

// Acts on the caret item. Returns 1 when an editor was opened or the cell was changed in place,
// otherwise 0. Keys up to 0xFFFF are characters, with 13 as Return; 0x10001 and 0x10002 are
// triggers that are not characters.
int TreeListWidget::StartCellEdit(uint32_t column, uint32_t key, LPARAM lParam) {
    TreeListData* d = core_->Data();
    // Column 0 stays editable when no columns are defined, hence the minimum of 1.
    if (d->editItem || !(d->style & TVS_EDITLABELS) || column >= std::max<uint32_t>(d->columnCount, 1)) return 0;
    TreeListColumn& col = d->columns[column];
    uint32_t mode = col.editMode;
    if (mode == 0) return 0;
    uint32_t item = d->caretItem;
    if (!Item(d, item)) return 0;
    // With edit flag 0x20, state bit 0x8000 locks the single cell against editing.
    if ((col.editFlags & 0x20) && (CellState(d, item, column) & 0x8000)) return 0;
    bool typed = key <= 0xFFFF && key != 13;
    if (typed) {
        bool takesChars = mode == 1 || mode == 2 || mode == 5 || mode == 7;
        // Space and control characters do not start an edit, and flag 0x10 turns off starting by
        // typing for the column.
        if (key < 33 || !takesChars || (col.editFlags & 0x10)) return 0;
        // Set before OpenEditor runs, which keeps the flag while it loads the old text, so the
        // typed character counts as a change.
        editorChanged_ = true;
    }
    // Modes 4 and 6 change the value without an editor. Modes 5 and 7 do so only for trigger
    // 0x10001 and otherwise open a line edit.
    bool inPlace = mode == 4 || mode == 6 || ((mode == 5 || mode == 7) && key == 0x10001);
    if (inPlace) {
        std::u16string text = CellText(d, item, column);
        uint16_t state = CellState(d, item, column);
        bool check = mode == 6 || mode == 7;
        TVITEMW tv;
        tv.mask = TVIF_SUBITEM | TVIF_TEXT;
        tv.hItem = item;
        tv.cChildren = int32_t(column);
        WCHAR buffer[256] = {};
        int choiceIndex = -1;
        if (check) {
            uint32_t newState;
            // With TLS_EX_CHECKBIT a single bit is flipped. Without it the state image number
            // alternates: 0x1000 becomes 0x2000, and a state without bit 0x1000 becomes 0x1000.
            if (d->exStyle & TLS_EX_CHECKBIT) newState = state ^ 0x1000;
            else newState = (state & 0x1000) ? 0x2000 : 0x1000;
            // When 0x8000 serves as the lock bit, it is taken from the old state so that a toggle
            // cannot alter it.
            uint32_t keep = (col.editFlags & 0x20) ? 0x8000 : 0;
            tv.state = (newState & ~keep & 0xF000) | (state & keep);
            tv.stateMask = 0xF000;
            tv.mask |= TVIF_STATE;
            tv.mask &= ~uint32_t(TVIF_TEXT);
        } else {
            std::vector<std::u16string> choices = ColumnChoices(col, 255);
            if (choices.empty()) return 0;
            // Steps to the choice after the current one and wraps at the end: with three choices,
            // the third leads back to the first. Text that matches no choice also starts at the
            // first.
            size_t next = 0;
            for (size_t i = 0; i < choices.size(); ++i) {
                if (choices[i] == text) {
                    next = i + 1 < choices.size() ? i + 1 : 0;
                    break;
                }
            }
            // With nothing different to switch to, as in a list of one, neither a store nor a
            // notification takes place.
            if (choices[next] == text) return 0;
            choiceIndex = int(next);
            // The buffer starts zeroed and at most 255 of its 256 characters are copied, which
            // leaves the terminator in place.
            std::memcpy(buffer, choices[next].data(), std::min<size_t>(choices[next].size(), 255) * 2);
            tv.pszText = buffer;
            tv.cchTextMax = 256;
        }
        if (col.firstChoiceImage >= 0 && choiceIndex >= 0) {
            tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            // Choice images lie in sequence: with a first image of 10, choice index 2 gets image
            // 12. A negative first image means the column has none.
            tv.iImage = tv.iSelectedImage = col.firstChoiceImage + choiceIndex;
        }
        int result = TreeListSetItem(d, &tv);
        NMTREEVIEWW nm;
        nm.action = key;
        nm.itemNew.mask = 0x801D;
        nm.itemNew.hItem = item;
        nm.itemNew.state = CellState(d, item, column);
        nm.itemNew.stateMask = 0xFFFFFFFF;
        // State and text are read back after the store, so the notification shows what the cell
        // now holds. It is sent even when the store returned 0.
        std::u16string now = CellText(d, item, column);
        std::memcpy(buffer, now.data(), std::min<size_t>(now.size(), 255) * 2);
        buffer[std::min<size_t>(now.size(), 255)] = 0;
        nm.itemNew.pszText = buffer;
        nm.itemNew.cchTextMax = 256;
        nm.itemNew.cChildren = int32_t(column);
        if (BaseItem* it = Item(d, item)) nm.itemNew.lParam = it->lParam;
        // The 16-bit casts keep the sign of positions left of or above the origin: 0xFFF0 becomes
        // -16.
        nm.ptDrag = POINT{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)};
        SendNotify(d, &nm.hdr, check ? TLN_CHECKTOGGLED : TLN_CHOICESET);
        return result ? 1 : 0;
    }
    // Mode 2 gives kind 1, an editable combo box; mode 3 gives kind 2, a list only; the others get
    // kind 0, a line edit.
    uint32_t kind = (mode == 2 || mode == 3) ? mode - 1 : 0;
    // Layout of the word: column in bits 0-7, selection request in bits 8-27, kind in bits 29-30,
    // and bit 31 for an editor as wide as the cell.
    uint32_t word = column | (kind << 29) | ((col.editFlags & 0x04) ? 0x80000000u : 0u);
    if (key == 0x10002 && !(d->exStyle & 0x80000000u)) {
        RECT label;
        TreeListGetItemRect(d, item, 1 | 0x80 | (WPARAM(column) << 24), &label);
        int x = std::max(0, int(int16_t(lParam & 0xFFFF)) - label.left);
        // Asks for the text cursor at the clicked pixel, measured from the label's left edge. A
        // click at 120 on a label starting at 100 gives 20, which OpenEditor reads as 0x40014.
        word |= (1u << 26) | (uint32_t(x & 0x3FFFF) << 8);
    }
    QWidget* editor = OpenEditor(item, word);
    if (!editor) return 0;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        std::vector<std::u16string> choices = ColumnChoices(col, 255);
        std::u16string text = CellText(d, item, column);
        int selected = kind == 2 ? 0 : -1;
        for (size_t i = 0; i < choices.size(); ++i) {
            combo->addItem(QString::fromStdU16String(choices[i]));
            if (choices[i] == text) selected = int(i);
        }
        combo->setCurrentIndex(selected);
        // Filling the list and setting the index overwrite the edit field, so the cell's text is
        // put back afterwards.
        if (kind == 1) combo->setEditText(QString::fromStdU16String(text));
        if (col.editFlags & 0x80) combo->showPopup();
    }
    if (typed) {
        // OpenEditor left the whole text selected, so in a line edit the typed character replaces
        // the old content.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->insert(QString(QChar(char16_t(key))));
        else if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
            combo->lineEdit()->insert(QString(QChar(char16_t(key))));
    }
    return 1;
}

// Lets the parent decide: an answer of 0 refuses the edit, other answers describe the editor. Bit
// 0x20000000 asks for a combo box, 0x40000000 with it for a list only, and bits 8-15 hold the
// separator. 0x20007C00 thus means an editable combo box with choices split at '|'.
int TreeListWidget::RequestEdit(uint32_t item, uint32_t column, uint32_t key, LPARAM lParam) {
    TreeListData* d = core_->Data();
    if (!(d->style & TVS_EDITLABELS) || !Item(d, item) || column >= std::max<uint32_t>(d->columnCount, 1)) return 0;
    uint32_t ch = key & 0xFFFFFF;
    bool accept = key == 13 || key > 0xFFFFFF ? true : false;
    if (!accept && key > 0xFFFF && key < 0x1000000) accept = true;
    if (!accept && (key & 0x1000000)) accept = ch >= 32 && !(KeyState() & (Qt::AltModifier | Qt::ControlModifier));
    // Plain characters are refused while Alt or Control is held, so shortcuts do not open an
    // editor.
    if (!accept && key < 0x10000 && key >= 32) accept = !(KeyState() & (Qt::AltModifier | Qt::ControlModifier));
    if (!accept) return 0;
    NMTLEDITREQUEST nm;
    std::u16string text = CellText(d, item, column);
    nm.item.mask = 0x801C;
    nm.item.hItem = item;
    nm.item.state = CellState(d, item, column);
    nm.item.stateMask = 0xFFFFFFFF;
    nm.item.pszText = text.data();
    nm.item.cchTextMax = int32_t(text.size());
    nm.item.cChildren = int32_t(column);
    if (BaseItem* it = Item(d, item)) nm.item.lParam = it->lParam;
    nm.key = key;
    nm.x = int16_t(lParam & 0xFFFF);
    nm.y = int16_t((lParam >> 16) & 0xFFFF);
    LRESULT answer = SendNotify(d, &nm.hdr, TLN_EDITREQUEST);
    // The handler may have deleted the item, so it is looked up again before the answer is used.
    if (!answer || !Item(d, item)) return 0;
    uint32_t kind = (answer & 0x20000000) ? ((answer & 0x40000000) ? 2 : 1) : 0;
    uint32_t word = column | (kind << 29) | (uint32_t(answer) & 0x80000000u);
    if (key == 0x10002 && !(d->exStyle & 0x80000000u)) {
        RECT label;
        TreeListGetItemRect(d, item, 1 | 0x80 | (WPARAM(column) << 24), &label);
        int x = std::max(0, nm.x - label.left);
        word |= (1u << 26) | (uint32_t(x & 0x3FFFF) << 8);
    }
    QWidget* editor = OpenEditor(item, word);
    if (!editor) return 0;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        char16_t separator = char16_t((answer >> 8) & 0xFF);
        std::vector<std::u16string> choices =
            SplitChoices(nm.choiceArray, nm.choiceString, uint32_t(nm.choiceCount), separator, 1023);
        std::u16string current = CellText(d, item, column);
        bool selectCurrent = key == 13 || key >= 0x10000;
        for (size_t i = 0; i < choices.size(); ++i) {
            combo->addItem(QString::fromStdU16String(choices[i]));
            if (selectCurrent && choices[i] == current) combo->setCurrentIndex(int(i));
        }
        // Bit 0x80 hands the string over to this code. It must come from malloc, because std::free
        // releases it, and this may happen only after SplitChoices has copied the choices.
        if ((answer & 0x80) && nm.choiceString) std::free(nm.choiceString);
        if (nm.droppedWidth > 0) combo->view()->setMinimumWidth(nm.droppedWidth);
        if (!(answer & 0x40000000)) combo->setEditText(QString::fromStdU16String(current));
        if (answer & 0x10000000) combo->showPopup();
    }
    if (key & 0x1000000) {
        const QString typed = QString(QChar(char16_t(ch)));
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->insert(typed);
        else if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
            combo->lineEdit()->insert(typed);
        editorChanged_ = true;
    } else if (key == 13 || key >= 0x10000) {
        editorChanged_ = false;
    }
    return 1;
}

// Returns the shown and focused editor, or null when the cell does not exist, the parent refuses,
// or the item vanishes on the way.
QWidget* TreeListWidget::OpenEditor(uint32_t item, uint32_t word) {
    TreeListData* d = core_->Data();
    uint32_t column = word & 0xFF;
    if (column >= std::max<uint32_t>(d->columnCount, 1) || item > d->itemCapacity || !Item(d, item)) return nullptr;
    if (d->caretItem != item || d->caretColumn != column)
        TreeListSelectItem(d, item, (d->exStyle & TLS_EX_CELLSELECT) ? column : 0, 0x8000);
    // Must come before the cell rectangle is fetched, since scrolling moves the cell.
    TreeListEnsureVisible(d, item, int32_t(column));
    if (editor_) {
        QWidget* old = editor_;
        // Cleared before the hide: eventFilter then no longer recognises the old widget, and its
        // loss of focus cannot end the new edit. Deletion is deferred because the old editor may
        // still be handling an event.
        editor_ = nullptr;
        old->hide();
        old->deleteLater();
    }
    uint32_t kind = (word >> 29) & 3;
    bool cellWide = word & 0x80000000u;
    const TreeListColumn& col = d->columns[column];
    QWidget* editor;
    if (kind == 1 || kind == 2) {
        auto* combo = new QComboBox(viewport());
        combo->setEditable(kind == 1);
        if (combo->lineEdit()) {
            combo->lineEdit()->setMaxLength(2048);
            // In an editable combo box the inner line edit receives the keys, so it needs the
            // filter as well as the box.
            combo->lineEdit()->installEventFilter(this);
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] {
                if (!settingEditorText_) editorChanged_ = true;
            });
        }
        combo->view()->installEventFilter(this);
        editor = combo;
    } else {
        auto* line = new QLineEdit(viewport());
        line->setMaxLength(2048);
        if (cellWide && col.alignment == 1) line->setAlignment(Qt::AlignHCenter);
        if (cellWide && col.alignment == 2) line->setAlignment(Qt::AlignRight);
        connect(line, &QLineEdit::textEdited, this, [this] {
            if (!settingEditorText_) editorChanged_ = true;
        });
        editor = line;
    }
    editor->setObjectName(QStringLiteral("treelist-editor"));
    editor->installEventFilter(this);
    editor->hide();
    editor_ = editor;
    editorKind_ = int(kind);
    textFromParent_ = false;

    RECT r;
    TreeListGetItemRect(d, item, (cellWide ? 0 : 1) | 0x80 | (WPARAM(column) << 24), &r);
    // Leaves the check image of modes 6 and up uncovered.
    if (cellWide && col.editMode >= 6) r.left += std::max(1, int(d->checkImageWidth));
    BaseItem* it = Item(d, item);
    ExtraItem* cell = column ? Cell(d, item, column) : nullptr;
    bool fromParent = column ? (cell && (cell->callback & kCbText)) : (it->callback & kCbText);
    bool bold = CellState(d, item, column) & TVIS_BOLD;
    QFont f = font();
    f.setBold(bold);
    std::u16string text;
    int width;
    if (fromParent) {
        text = CellText(d, item, column);
        // Fetching the text can run the parent's code, which may remove the item, so the pointer
        // is looked up again.
        it = Item(d, item);
        if (!it) {
            editor_->deleteLater();
            editor_ = nullptr;
            return nullptr;
        }
        textFromParent_ = true;
        width = QFontMetrics(f).horizontalAdvance(QString::fromStdU16String(text)) + (column ? 0 : 10);
    } else if (column && !cell) {
        width = r.right - r.left + 10;
    } else {
        text = CellText(d, item, column);
        width = QFontMetrics(f).horizontalAdvance(QString::fromStdU16String(text)) + 10;
    }
    if (cellWide) {
        width = r.right - r.left - 2;
    } else {
        if (kind == 0) width = std::max(width, 48);
        else width = std::max(width, 60);
        // Adds one pixel per character to the measured width. A five-character text 30 pixels wide
        // gives 40, is raised to 48 and ends at 53 in a line edit.
        width += int(text.size());
        if (kind != 0) width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        int cellWidth = r.right - r.left;
        if (col.alignment == 1) r.left = r.left + (cellWidth - width) / 2;
        else if (col.alignment == 2) r.left = r.right - width;
    }

    NMTVDISPINFOW begin;
    begin.item.mask = 0x801D;
    begin.item.hItem = item;
    begin.item.state = CellState(d, item, column);
    begin.item.stateMask = 0xFFFFFFFF;
    begin.item.pszText = text.data();
    begin.item.cchTextMax = int32_t(text.size());
    begin.item.cChildren = int32_t(column);
    begin.item.lParam = it->lParam;
    // Set before the notification, so that the parent can already ask for the edit control in its
    // handler.
    d->editItem = item;
    d->editColumn = column;
    LRESULT refused = SendNotify(d, &begin.hdr, TVN_BEGINLABELEDITW);
    if (refused) {
        // A refused edit still goes through EndEdit, so the parent also receives the end
        // notification, marked as cancelled.
        EndEdit(0);
        return nullptr;
    }
    // The handler may have deleted the item or the editor may be gone, so both are checked before
    // the widget is touched.
    if (!Item(d, item) || !editor_) {
        d->editItem = d->editColumn = 0;
        return nullptr;
    }
    int height = d->fontHeight + 4;
    if (kind == 0) {
        editor->setGeometry(r.left + 2, r.top + 1, std::max(width, 48), height);
    } else {
        editor->setGeometry(r.left + 2, r.top, std::max(width, 60), std::max(height, editor->sizeHint().height()));
    }
    editor->setFont(f);
    // Loading the text must not change whether the edit counts as modified, so the flag is saved
    // and restored around it.
    bool changed = editorChanged_;
    settingEditorText_ = true;
    QString qtext = QString::fromStdU16String(text);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(qtext);
    else if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->isEditable()) combo->setEditText(qtext);
    settingEditorText_ = false;
    editorChanged_ = changed;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);

    // Selection request.
    uint32_t v = (word >> 8) & 0xFFFFF;
    int start = 0, end = int(text.size());
    if (v >= 0x40000 && v <= 0x7FFFF) {
        int x = int(v & 0x3FFFF);
        int room = x <= 4 ? x : x - 4;
        QFontMetrics fm(f);
        int fit = 0;
        while (fit < qtext.size() && fm.horizontalAdvance(qtext.left(fit + 1)) <= room) ++fit;
        if (fit < qtext.size()) {
            // Rounds to the nearer character edge. With characters 8 wide and room for 21 pixels,
            // two fit; adding half a character gives 25, so the cursor goes after the third. A
            // click beyond the text leaves everything selected.
            int half = fm.horizontalAdvance(qtext.mid(fit, 1)) / 2;
            int widened = 0;
            while (widened < qtext.size() && fm.horizontalAdvance(qtext.left(widened + 1)) <= room + half) ++widened;
            start = end = widened;
        }
    } else if (v >= 0x80000 && v <= 0xBFFFF) {
        start = end = std::min(int(v & 0x3FFFF), int(text.size()));
    } else if (v >= 0xC0000) {
        start = int(v & 0x1FF);
        end = int((v >> 9) & 0x1FF);
    }
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) line = combo->lineEdit();
    }
    if (line && kind != 2) line->setSelection(start, end - start);
    editorSelection_ = kind == 2 ? 0xFFFF0000u : uint32_t(start) | (uint32_t(end) << 16);
    return editor;
}

// Mode 0 discards the text, 1 keeps it, and 2 keeps it because Return was pressed. Returns 1 only
// when the parent accepted the text, and 0 for a cancelled or rejected edit or a missing item.
int TreeListWidget::EndEdit(int mode) {
    TreeListData* d = core_->Data();
    uint32_t item = d->editItem, column = d->editColumn;
    bool fromParent = textFromParent_;
    // Cleared before the editor hides and the parent is told, so a loss of focus during either
    // finds no open edit and does not end it twice.
    d->editItem = d->editColumn = 0;
    textFromParent_ = false;
    BaseItem* it = Item(d, item);
    if (!it || column >= std::max<uint32_t>(d->columnCount, 1)) return 0;
    std::u16string text;
    NMTVDISPINFOW nm;
    int comboIndex = -1;
    if (mode != 0) {
        QString t;
        if (auto* line = qobject_cast<QLineEdit*>(editor_)) t = line->text();
        else if (auto* combo = qobject_cast<QComboBox*>(editor_)) {
            t = combo->currentText();
            comboIndex = combo->currentIndex();
        }
        text = t.left(2051).toStdU16String();
        // Two extra mask bits tell the parent more: 0x20000000 that the user changed the text,
        // 0x10000000 that Return ended the edit.
        nm.item.mask = 0x801D | (editorChanged_ ? 0x20000000u : 0u) | (mode == 2 ? 0x10000000u : 0u);
        nm.item.cchTextMax = 2051;
        nm.item.pszText = text.data();
    } else {
        nm.item.mask = 0x0100801C;
    }
    nm.item.hItem = item;
    nm.item.state = CellState(d, item, column);
    nm.item.stateMask = 0xFFFFFFFF;
    nm.item.cChildren = int32_t(column);
    nm.item.lParam = (column && !Cell(d, item, column)) ? 0 : it->lParam;
    if (editor_) {
        // Focus goes back to the control before the editor hides, so that
        // the hide does not end the edit a second time.
        if (editor_->hasFocus() || editor_->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
        editor_->hide();
    }
    LRESULT answer = SendNotify(d, &nm.hdr, TVN_ENDLABELEDITW);
    if (answer || mode == 0) return 0;
    if (!Item(d, item)) return 0;
    // Text that the parent supplies is not stored here; it is handed back with TVN_SETDISPINFOW,
    // and the parent has to keep it.
    if (fromParent) {
        NMTVDISPINFOW set;
        set.item.mask = 0x801D;
        set.item.hItem = item;
        set.item.cChildren = int32_t(column);
        set.item.stateMask = 0xFFFFFF1D;
        set.item.pszText = text.data();
        set.item.cchTextMax = int32_t(text.size());
        SendNotify(d, &set.hdr, TVN_SETDISPINFOW);
        return 1;
    }
    const TreeListColumn& col = d->columns[column];
    bool movesDown = (col.editFlags & 0x01) && mode == 2 && col.editMode != 0 && col.editMode != 4;
    if (movesDown && !editorChanged_ && text == CellText(d, item, column)) return 1;
    TVITEMW tv;
    tv.mask = TVIF_SUBITEM | TVIF_TEXT;
    tv.hItem = item;
    tv.cChildren = int32_t(column);
    tv.pszText = text.data();
    tv.cchTextMax = int32_t(text.size()) + 1;
    if (col.editMode && col.firstChoiceImage >= 0) {
        // The combo box modes know the chosen index. Otherwise the text is looked up among the
        // choices, where the last of several equal entries wins.
        int index = (col.editMode == 2 || col.editMode == 3) ? comboIndex : -1;
        if (index < 0) {
            std::vector<std::u16string> choices = ColumnChoices(col, 1023);
            for (size_t i = 0; i < choices.size(); ++i)
                if (choices[i] == text) index = int(i);
        }
        tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.iImage = tv.iSelectedImage = col.firstChoiceImage + index;
    }
    TreeListSetItem(d, &tv);
    if (movesDown) {
        // Row numbers count from 1 while the table starts at 0, so rowTable[row] is the following
        // row: for row 3 it reads the fourth entry. Row 0 and the last row have no successor to
        // select.
        if (BaseItem* now = Item(d, item); now && now->row && now->row < d->rowCount)
            TreeListSelectItem(d, d->rowTable[now->row], column, 0x8002);
    }
    return 1;
}

// Returning true swallows the event. Events of the tool tip are offered first; those of neither
// the tip nor the editor go to the base class.
bool TreeListWidget::eventFilter(QObject* watched, QEvent* event) {
    if (tip_ && watched == tip_ && ForwardTipMouse(event)) return true;
    auto* combo = qobject_cast<QComboBox*>(editor_);
    bool inEditor = editor_ && (watched == editor_ || (combo && watched == combo->lineEdit()));
    if (combo && watched == combo->view() && event->type() == QEvent::Wheel) return false;
    if (!inEditor) return QAbstractScrollArea::eventFilter(watched, event);
    TreeListData* d = core_->Data();
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Key events come straight from Qt and not through WindowMessage, so the lock is taken
            // here.
            TreeListLock lock(d);
            EndEdit(2);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            TreeListLock lock(d);
            EndEdit(0);
            return true;
        }
        // Down opens the list instead of stepping to the next choice, and is swallowed while the
        // list is open; with Shift the combo box handles it itself.
        if (combo && key->key() == Qt::Key_Down && !(key->modifiers() & Qt::ShiftModifier)) {
            if (!combo->view()->isVisible()) combo->showPopup();
            return true;
        }
        return false;
    }
    case QEvent::FocusOut: {
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus moving to the editor's own popup, list or inner field is still part of the same
        // edit and must not end it.
        if (reason == Qt::PopupFocusReason) return false;
        if (combo && combo->view()->isVisible()) return false;
        QWidget* to = QApplication::focusWidget();
        if (to && editor_->isAncestorOf(to)) return false;
        // The recursive lock lets this run while the control's own code
        // holds it on this thread (it hides or focuses the editor).
        TreeListLock lock(d);
        if (d->editItem) EndEdit(1);
        return false;
    }
    case QEvent::Wheel:
        if (combo && combo->view()->isVisible()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            QScrollBar* bar = combo->view()->verticalScrollBar();
            // Turns the wheel over the edit field into scrolling of the open list. One notch is
            // 120 units and moves the bar by one, so 5 becomes 4 when turning up.
            bar->setValue(bar->value() - wheel->angleDelta().y() / 120);
            return true;
        }
        return false;
    default: return false;
    }
}

}  // namespace treelist
