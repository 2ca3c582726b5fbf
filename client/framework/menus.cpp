/*
 * Turns menu and accelerator tables into Qt actions that send their command ids to the frame. Each
 * action carries its id as a property, which the update pass and the lookup read back. Menu items
 * are kept in m_items and refreshed whenever a popup opens; accelerators are separate actions on
 * the window and first offer edit commands to the focused text field. The signal handlers capture
 * this object, so it must live as long as the actions can fire.
 */
#include "menus.h"

#include "cp932.h"
#include "frame.h"
#include "resources.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const char* const COMMAND_PROPERTY = "afxCommandId";

// A menu item seen by an update handler.
class AfxActionCmdUI : public CCmdUI {
public:
    // The action is only borrowed, so it must outlive this object; UpdateItems makes a new one on
    // the stack for each item.
    explicit AfxActionCmdUI(QAction* action) : m_action(action) { m_nID = AfxCommandIdOf(action); }
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        m_action->setEnabled(bOn != FALSE);
    }
    void SetCheck(int nCheck) override
    {
        CCmdUI::SetCheck(nCheck);
        // An item becomes checkable only once a handler sets its check. Qt flips such an action
        // when it is clicked, and the next update sets the mark from the real state again.
        m_action->setCheckable(true);
        m_action->setChecked(nCheck != 0);
    }
    void SetText(const char* text) override { m_action->setText(AfxToUnicode(CString(text))); }

private:
    QAction* m_action;
};

// Any key not listed must have the same code in Qt, as 'S' (0x53) has with Qt::Key_S. Another
// function or editing key needs its own case.
int QtKeyOf(UINT key)
{
    switch (key) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_F3: return Qt::Key_F3;
    case VK_F6: return Qt::Key_F6;
    default: return int(key);  // letters and digits are their ASCII codes
    }
}

QKeySequence KeySequenceOf(const AfxAccelerator& accel)
{
    int modifiers = 0;
    if (accel.flags & FCONTROL)
        modifiers |= Qt::CTRL;
    if (accel.flags & FSHIFT)
        modifiers |= Qt::SHIFT;
    if (accel.flags & FALT)
        modifiers |= Qt::ALT;
    // FCONTROL with 'S' becomes Qt::CTRL | Qt::Key_S, which is Ctrl+S.
    return QKeySequence(modifiers | QtKeyOf(accel.key));
}

// The text field that has the focus, when it is one the user types into.
QWidget* FocusedEditableField()
{
    // A read-only field counts as none, so a copy shortcut pressed in it goes to the frame as a
    // command.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return line->isReadOnly() ? nullptr : line;
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return text->isReadOnly() ? nullptr : text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return plain->isReadOnly() ? nullptr : plain;
    return nullptr;
}

// Edit keys belong to the field the user is typing in; the rest go to the frame as commands.
template <typename Field>
bool EditField(Field* field, UINT nID)
{
    // True means the command is used up, even if the field had nothing to cut or undo. It is a
    // template because the three field classes share these slots but no base class that declares
    // them.
    switch (nID) {
    case ID_EDIT_CUT: field->cut(); return true;
    case ID_EDIT_COPY: field->copy(); return true;
    case ID_EDIT_PASTE: field->paste(); return true;
    case ID_EDIT_UNDO: field->undo(); return true;
    case ID_EDIT_SELECT_ALL: field->selectAll(); return true;
    default: return false;
    }
}

bool EditFocusedField(UINT nID)
{
    QWidget* field = FocusedEditableField();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return EditField(line, nID);
    if (auto* text = qobject_cast<QTextEdit*>(field))
        return EditField(text, nID);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return EditField(plain, nID);
    return false;
}

}  // namespace

UINT AfxCommandIdOf(const QAction* action)
{
    const QVariant id = action ? action->property(COMMAND_PROPERTY) : QVariant();
    return id.isValid() ? id.toUInt() : 0;
}

// The flat table is nested by a stack of open popups. For popup "File", item "Open", popup
// "Recent", end, item "Exit", end, the stack goes 1, 1, 2, 1, 1, 0 deep, so "Exit" lands in
// "File". With an empty stack, entries go on the bar itself and a surplus end is ignored.
void AfxFrameMenus::BuildMenuBar(QMainWindow* window, const AfxMenuResource& menu)
{
    auto* bar = new QMenuBar(window);
    std::vector<QMenu*> open;
    for (int i = 0; i < menu.itemCount; ++i) {
        const AfxMenuItem& item = menu.items[i];
        const QString text = AfxToUnicode(CString(item.text ? item.text : ""));
        switch (item.kind) {
        case MENU_POPUP: {
            QMenu* popup = open.empty() ? bar->addMenu(text) : open.back()->addMenu(text);
            QObject::connect(popup, &QMenu::aboutToShow, popup, [this] { UpdateItems(); });
            QObject::connect(popup, &QMenu::aboutToHide, popup,
                             [this] { m_frame->SetMessageText(AFX_IDS_IDLEMESSAGE); });
            open.push_back(popup);
            break;
        }
        case MENU_ITEM: {
            QAction* action = open.empty() ? bar->addAction(text) : open.back()->addAction(text);
            action->setProperty(COMMAND_PROPERTY, item.id);
            // Holds only until the first update pass, which decides the enabled state anew.
            action->setEnabled((item.flags & MF_GRAYED) == 0);
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, action, [this, id] { m_frame->OnCommand(id, CN_COMMAND); });
            QObject::connect(action, &QAction::hovered, action, [this, id] { m_frame->SetMessageText(id); });
            // Accelerator actions are not entered here, so greying a menu item does not switch off
            // its shortcut.
            m_items.push_back(action);
            break;
        }
        case MENU_SEPARATOR:
            if (open.empty())
                bar->addSeparator();
            else
                open.back()->addSeparator();
            break;
        case MENU_END:
            if (!open.empty())
                open.pop_back();
            break;
        }
    }
    window->setMenuBar(bar);
}

void AfxFrameMenus::AddAccelerators(QWidget* window, const AfxAcceleratorTable& table)
{
    for (int i = 0; i < table.entryCount; ++i) {
        const AfxAccelerator& accel = table.entries[i];
        auto* action = new QAction(window);
        action->setShortcut(KeySequenceOf(accel));
        // The shortcut works wherever the focus is within the window, which is why OnAccelerator
        // has to look for a text field first.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setProperty(COMMAND_PROPERTY, accel.command);
        const UINT id = accel.command;
        QObject::connect(action, &QAction::triggered, action, [this, id] { OnAccelerator(id); });
        window->addAction(action);
    }
}

void AfxFrameMenus::OnAccelerator(UINT nID)
{
    // Ctrl+V mapped to ID_EDIT_PASTE pastes into a focused editable field and stops here; a
    // command EditField does not know, such as saving, goes on to the frame.
    if (EditFocusedField(nID))
        return;
    m_frame->OnCommand(nID, CN_COMMAND);
}

void AfxFrameMenus::UpdateItems()
{
    for (QAction* action : m_items) {
        // Takes its id from the action; whatever the handler sets on it is applied to the menu
        // item at once.
        AfxActionCmdUI state(action);
        if (m_frame->OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state))
            continue;
        // Without an update handler an item is usable when some target handles its command.
        state.Enable(m_frame->OnCmdMsg(state.m_nID, CN_COMMAND, &state));
    }
}

QAction* AfxFrameMenus::FindItem(UINT nID) const
{
    // If several items share a command, the first in table order is returned.
    for (QAction* action : m_items) {
        if (AfxCommandIdOf(action) == nID)
            return action;
    }
    return nullptr;
}
