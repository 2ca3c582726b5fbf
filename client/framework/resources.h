// Resource tables: the program describes its strings, dialog templates, menus, accelerator
// tables and icons as constant tables and registers them once; the framework looks them up by id.
// Texts are code page 932 bytes.
#pragma once

#include "types.h"

// Window and control styles used in templates (the framework's own bit values).
enum : DWORD {
    WS_CHILD = 0x0001,
    WS_VISIBLE = 0x0002,
    WS_DISABLED = 0x0004,
    WS_TABSTOP = 0x0008,
    WS_BORDER = 0x0010,
    WS_CAPTION = 0x0020,
    WS_SYSMENU = 0x0040,
    DS_MODALFRAME = 0x0080,
    ES_AUTOHSCROLL = 0x0100,
    SS_NOPREFIX = 0x0200,
    SS_CENTERIMAGE = 0x0400,
    SS_SUNKEN = 0x0800,
    SS_WHITERECT = 0x1000,
    SS_ICON = 0x2000,
};

enum AfxControlKind {
    CTRL_EDITTEXT,
    CTRL_PUSHBUTTON,
    CTRL_DEFPUSHBUTTON,
    CTRL_LTEXT,
    CTRL_RTEXT,
    CTRL_ICON,    // text: none; the icon id is in iconId
    CTRL_STATIC,  // a plain static rectangle (style bits say how it looks)
};

struct AfxDialogItem {
    AfxControlKind kind;
    int id;  // -1 for controls without id
    int x, y, cx, cy;  // dialog units
    const char* text;
    DWORD style;
    UINT iconId;
};

struct AfxDialogTemplate {
    UINT id;
    int cx, cy;  // dialog units
    const char* caption;
    int pointSize;
    const char* faceName;
    DWORD style;
    const AfxDialogItem* items;
    int itemCount;
};

enum AfxMenuKind { MENU_POPUP, MENU_ITEM, MENU_SEPARATOR, MENU_END };
enum : UINT { MF_GRAYED = 0x0001 };

// A menu is a flat list: MENU_POPUP opens a sub-menu that the matching MENU_END closes.
struct AfxMenuItem {
    AfxMenuKind kind;
    const char* text;
    UINT id;
    UINT flags;
};

struct AfxMenuResource {
    UINT id;
    const AfxMenuItem* items;
    int itemCount;
};

// Accelerator flags and the virtual keys the program uses.
enum : UINT { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };
enum : UINT {
    VK_BACK = 0x08,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F3 = 0x72,
    VK_F6 = 0x75,
};

struct AfxAccelerator {
    UINT flags;
    UINT key;  // a virtual key; letters as their upper-case ASCII code
    UINT command;
};

struct AfxAcceleratorTable {
    UINT id;
    const AfxAccelerator* entries;
    int entryCount;
};

// An icon in two sizes, each an XPM image.
struct AfxIconResource {
    UINT id;
    const char* const* xpm32;
    const char* const* xpm16;
};

struct AfxStringResource {
    UINT id;
    const char* text;
};

struct AfxResourceTable {
    const AfxStringResource* strings;
    int stringCount;
    const AfxDialogTemplate* const* dialogs;
    int dialogCount;
    const AfxMenuResource* menus;
    int menuCount;
    const AfxAcceleratorTable* accelerators;
    int acceleratorCount;
    const AfxIconResource* icons;
    int iconCount;
};

// Adds one of the program's tables; lookups search every table added. The program's resource
// files add theirs from a static initialiser.
void AfxAddResourceTable(const AfxResourceTable* table);
// For the resource files: adds `table` during static initialisation.
struct AfxResourceRegistration {
    explicit AfxResourceRegistration(const AfxResourceTable* table) { AfxAddResourceTable(table); }
};

const char* AfxFindStringResource(UINT id);
const AfxDialogTemplate* AfxFindDialogTemplate(UINT id);
const AfxMenuResource* AfxFindMenu(UINT id);
const AfxAcceleratorTable* AfxFindAccelerators(UINT id);
const AfxIconResource* AfxFindIcon(UINT id);
