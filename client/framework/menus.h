// The frame's menu bar and accelerator table, built from resource tables as QActions that carry
// command ids; update handlers set their check marks and enabling through CCmdUI.
#pragma once

#include "types.h"

#include <vector>

class CFrameWnd;
class QAction;
class QMainWindow;
class QWidget;
struct AfxAcceleratorTable;
struct AfxMenuResource;

// The command id an action carries, or 0.
UINT AfxCommandIdOf(const QAction* action);

class AfxFrameMenus {
public:
    explicit AfxFrameMenus(CFrameWnd* frame) : m_frame(frame) {}

    // Replaces the window's menu bar with the menu resource's popups and items.
    void BuildMenuBar(QMainWindow* window, const AfxMenuResource& menu);
    // Adds the table's keys to the window as shortcuts that send their commands.
    void AddAccelerators(QWidget* window, const AfxAcceleratorTable& table);

    // Runs each item's update handler, or enables it when some target handles its command.
    void UpdateItems();
    QAction* FindItem(UINT nID) const;

private:
    void OnAccelerator(UINT nID);

    CFrameWnd* m_frame;
    std::vector<QAction*> m_items;
};
