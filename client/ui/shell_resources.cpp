// Every resource of the application shell and the main frame: string table, main and in-place
// menus, both accelerator tables, the about box and send bar templates, the icon and the version
// block.
#include "framework.h"
#include "resource.h"
#include "versionblock.h"

namespace {

// A line feed splits a string into fields. In a command's string the status bar text comes first
// and the tooltip second. The IDR_MAINFRAME string has the seven fields of an MFC document
// template, read by position: "Brisko" is the window title, the second field is empty, "Brisk" is
// the third, two more are empty, then come the registered type id and its name. An empty field
// must keep its line feed, or the later ones move up.
const AfxStringResource kStrings[] = {
    {IDR_MAINFRAME, "Brisko\n\nBrisk\n\n\nBrisko.Document\nBrisk Document"},
    {IDP_OLE_INIT_FAILED, "OLE の初期化に失敗しました。 OLE ﾗｲﾌﾞﾗﾘのﾊﾞｰｼﾞｮﾝが正しいことを確認してください。"},
    {AFX_IDS_APP_TITLE, "Brisko"},
    {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},
    {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの 表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
    {ID_FILE_NEW, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"},
    {ID_FILE_OPEN, "既存のﾌｧｲﾙを開く\n開く"},
    {ID_FILE_SAVE, "作業中のﾌｧｲﾙを上書きして保存\n保存"},
    {ID_FILE_SAVE_AS, "作業中のﾌｧｲﾙを新しい名前で保存\n名前をつけて保存"},
    {ID_FILE_MRU_FILE1 + 0, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 1, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 2, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 3, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 4, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 5, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 6, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 7, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 8, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 9, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 10, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 11, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 12, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 13, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 14, "指定のﾌｧｲﾙを開く"},
    {ID_FILE_MRU_FILE1 + 15, "指定のﾌｧｲﾙを開く"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_KANA, "ｶﾅ"},
    {ID_INDICATOR_CONNECT, "未接続   "},
};

// A flat list in which MENU_POPUP opens a menu and MENU_END closes it; the indentation is only for
// the reader. Each popup needs its own MENU_END, or the items after it would land in the wrong
// menu. ID_VIEW_TOOLBAR is handled by CMainFrame::OnViewSendBar, so the tool bar item shows and
// hides the send bar.
const AfxMenuItem kMainMenu[] = {
    {MENU_POPUP, "ﾌｧｲﾙ(&F)", 0, 0},
        {MENU_ITEM, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT, 0},
    {MENU_END, nullptr, 0, 0},
    {MENU_POPUP, "接続(&C)", 0, 0},
        {MENU_ITEM, "サーバーに接続する(&C)", ID_CONNECT, 0},
        {MENU_ITEM, "切断する(&D)", ID_DISCONNECT, 0},
    {MENU_END, nullptr, 0, 0},
    {MENU_POPUP, "表示(&V)", 0, 0},
        {MENU_ITEM, "ﾂｰﾙ ﾊﾞｰ(&T)", ID_VIEW_TOOLBAR, 0},
        {MENU_ITEM, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", ID_VIEW_STATUS_BAR, 0},
    {MENU_END, nullptr, 0, 0},
    {MENU_POPUP, "ﾍﾙﾌﾟ(&H)", 0, 0},
        {MENU_ITEM, "Brisko のﾊﾞｰｼﾞｮﾝ情報(&A)...", ID_APP_ABOUT, 0},
    {MENU_END, nullptr, 0, 0},
};

// Shown while an embedded object is active in place; the two separators are where the object's
// own menus would go.
const AfxMenuItem kInPlaceMenu[] = {
    {MENU_POPUP, "ﾌｧｲﾙ(&F)", 0, 0},
        {MENU_ITEM, "新規作成(&N)\tCtrl+N", ID_FILE_NEW, 0},
        {MENU_ITEM, "開く(&O)...\tCtrl+O", ID_FILE_OPEN, 0},
        {MENU_ITEM, "上書き保存(&S)\tCtrl+S", ID_FILE_SAVE, 0},
        {MENU_ITEM, "名前を付けて保存(&A)...", ID_FILE_SAVE_AS, 0},
        {MENU_SEPARATOR, nullptr, 0, 0},
        {MENU_ITEM, "最近使ったﾌｧｲﾙ", ID_FILE_MRU_FILE1, MF_GRAYED},
        {MENU_SEPARATOR, nullptr, 0, 0},
        {MENU_ITEM, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT, 0},
    {MENU_END, nullptr, 0, 0},
    {MENU_SEPARATOR, nullptr, 0, 0},
    {MENU_SEPARATOR, nullptr, 0, 0},
};

// The counts take in the popup, end and separator rows as well as the items: 14 for kMainMenu and
// 12 for kInPlaceMenu. Being computed from the arrays, they follow when a row is added.
const AfxMenuResource kMenus[] = {
    {IDR_MAINFRAME, kMainMenu, int(sizeof(kMainMenu) / sizeof(kMainMenu[0]))},
    {IDR_CNTR_INPLACE, kInPlaceMenu, int(sizeof(kInPlaceMenu) / sizeof(kInPlaceMenu[0]))},
};

// With FVIRTKEY the key is a virtual-key code, so 'N' means the N key whether or not Caps Lock is
// on. Undo, cut, copy and paste have two bindings each, such as Ctrl+Z and Alt+Backspace for
// ID_EDIT_UNDO; a change to one of these commands has to cover both rows.
const AfxAccelerator kMainAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
    {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
    {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
    {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
    {FVIRTKEY | FCONTROL, 'A', ID_EDIT_SELECT_ALL},
    {FVIRTKEY | FCONTROL, 'F', ID_EDIT_FIND},
    {FVIRTKEY, VK_F3, ID_EDIT_REPEAT},
    {FVIRTKEY | FCONTROL, 'H', ID_EDIT_REPLACE},
    {FVIRTKEY | FALT | FNOINVERT, VK_RETURN, ID_OLE_EDIT_PROPERTIES},
    {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
    {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {FVIRTKEY, VK_F6, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
    {FVIRTKEY | FNOINVERT, VK_ESCAPE, ID_CANCEL_EDIT_CNTR},
};

// A subset of the main table: file commands, pane switching and Escape. The editing keys are left
// out, so this table does not turn a key such as Ctrl+C into a command.
const AfxAccelerator kInPlaceAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
    {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY, VK_F6, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
    {FVIRTKEY | FNOINVERT, VK_ESCAPE, ID_CANCEL_EDIT_CNTR},
};

// The ids pair each table with the menu of the same id in kMenus.
const AfxAcceleratorTable kAccelerators[] = {
    {IDR_MAINFRAME, kMainAccelerators, int(sizeof(kMainAccelerators) / sizeof(kMainAccelerators[0]))},
    {IDR_CNTR_INPLACE, kInPlaceAccelerators, int(sizeof(kInPlaceAccelerators) / sizeof(kInPlaceAccelerators[0]))},
};

// The four numbers after the id are x, y, width and height in dialog units. The id -1 marks
// controls that no code looks up. The icon has no text; its last field names the icon resource
// instead.
const AfxDialogItem kAboutItems[] = {
    {CTRL_ICON, -1, 11, 17, 20, 20, nullptr, SS_ICON, IDR_MAINFRAME},
    {CTRL_LTEXT, -1, 40, 10, 119, 8, "Brisko Version 1.0", SS_NOPREFIX, 0},
    {CTRL_DEFPUSHBUTTON, IDOK, 178, 7, 50, 14, "OK", WS_TABSTOP, 0},
};

// The OK button ends at 178 + 50 = 228, which leaves a margin of 7 in the width of 235.
const AfxDialogTemplate kAboutBox = {
    IDD_ABOUTBOX, 235, 55, "Briskoのﾊﾞｰｼﾞｮﾝ情報", 9, "ＭＳ Ｐゴシック",
    DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
    kAboutItems, int(sizeof(kAboutItems) / sizeof(kAboutItems[0]))};

// CMainFrame finds these controls by id, so the ids must match its code. From left to right the
// prompt covers 7 to 61, the text field 67 to 282 and the button 284 to 328, within a bar 330
// wide. The prompt starts empty and is filled by SetPrompt. ES_AUTOHSCROLL lets the user type past
// the visible width of the field.
const AfxDialogItem kSendBarItems[] = {
    {CTRL_EDITTEXT, IDC_MESSAGE, 67, 2, 215, 11, nullptr, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
    {CTRL_DEFPUSHBUTTON, IDC_SEND, 284, 2, 44, 11, "送信", WS_TABSTOP, 0},
    {CTRL_RTEXT, IDC_PROMPT, 7, 2, 54, 11, "", SS_CENTERIMAGE, 0},
};

// WS_CHILD because the bar lives inside the frame; the caption is null here and
// CMainFrame::OnCreate sets the window text.
const AfxDialogTemplate kSendBar = {
    IDD_SEND_BAR, 330, 16, nullptr, 9, "ＭＳ Ｐゴシック", WS_CHILD,
    kSendBarItems, int(sizeof(kSendBarItems) / sizeof(kSendBarItems[0]))};

// Holds pointers, so the templates must outlive the table; a new template has to be added here to
// be registered.
const AfxDialogTemplate* const kDialogs[] = {&kAboutBox, &kSendBar};

// A speech bubble with lines of text, in the 16-colour palette.
const char* const kIcon32[] = {
    "32 32 5 1",
    "  c None",
    ". c #000080",
    "c c #00FFFF",
    "o c #0000FF",
    "w c #FFFFFF",
    "                                ",
    "                                ",
    "                                ",
    "      ....................      ",
    "    ..oooooooooooooooooooo.     ",
    "   .ooooooooooooooooooooooo.    ",
    "   .oooooooooooooooooooooooo.   ",
    "  .ooooooooooooooooooooooooo.   ",
    "  .oooowwwwwwwwwwwwwwwwwwooo.   ",
    "  .ooooccccccccccccccccccoooo.  ",
    "  .oooooooooooooooooooooooooo.  ",
    "  .oooooooooooooooooooooooooo.  ",
    "  .oooowwwwwwwwwwwwwwoooooooo.  ",
    "  .ooooccccccccccccccoooooooo.  ",
    "  .oooooooooooooooooooooooooo.  ",
    "  .ooooooooooooooooooooooooo.   ",
    "  .oooowwwwwwwwwwwwwwwwooooo.   ",
    "   .oooccccccccccccccccooooo.   ",
    "   .ooooooooooooooooooooooo.    ",
    "    ..oooooooooooooooooooo.     ",
    "      ..ooooo.............      ",
    "        .ooo.                   ",
    "       .ooo.                    ",
    "       .oo.                     ",
    "       .o.                      ",
    "       ..                       ",
    "      ..                        ",
    "      .                         ",
    "                                ",
    "                                ",
    "                                ",
    "                                "
};

// XPM data: the header gives width, height, number of colours and characters per pixel. Four
// colour lines and then 16 rows of 16 characters follow, so adding a colour means raising the 4 as
// well. "None" is transparent.
const char* const kIcon16[] = {
    "16 16 4 1",
    "  c None",
    ". c #000080",
    "o c #0000FF",
    "w c #FFFFFF",
    "                ",
    "    ........    ",
    "  ..oooooooo..  ",
    " .oooooooooooo. ",
    " .oowwwwwwwwwo. ",
    " .oooooooooooo. ",
    " .oooooooooooo. ",
    " .oowwwwwwwooo. ",
    " .oooooooooooo. ",
    "  ..oooooooo..  ",
    "    .o......    ",
    "    ..          ",
    "   ..           ",
    "   .            ",
    "                ",
    "                "
};

// One id covers both sizes, and the about box draws the same icon.
const AfxIconResource kIcons[] = {
    {IDR_MAINFRAME, kIcon32, kIcon16},
};

// Filled by position, so each pointer must be followed by the count of its own array.
const AfxResourceTable kShellResources = {
    kStrings, int(sizeof(kStrings) / sizeof(kStrings[0])),
    kDialogs, int(sizeof(kDialogs) / sizeof(kDialogs[0])),
    kMenus, int(sizeof(kMenus) / sizeof(kMenus[0])),
    kAccelerators, int(sizeof(kAccelerators) / sizeof(kAccelerators[0])),
    kIcons, int(sizeof(kIcons) / sizeof(kIcons[0])),
};

// Constructed during static initialisation, which hands over the table's address without any call
// from other code. It must stay below kShellResources, so that the table is initialised first.
const AfxResourceRegistration kRegistration(&kShellResources);

// The version texts repeat the numbers in g_versionBlock, and the about box has its own "Version
// 1.0"; a new version number means changing all of them.
const BriskoVersionString kVersionStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "Brisko MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Brisko"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Brisko.EXE"},
    {"ProductName", "Brisko ｱﾌﾟﾘｹｰｼｮﾝ"},
    {"ProductVersion", "1, 0, 0, 1"},
};

}  // namespace

// Outside the unnamed namespace because other sources reach it through versionblock.h. That
// header's extern declaration also gives this const object external linkage, so the include must
// stay. The first two groups are the file version and the product version.
const BriskoVersionBlock g_versionBlock = {
    {1, 0, 0, 1}, {1, 0, 0, 1}, "application", "32-bit Windows", 0, 0x0411, 1200,
    kVersionStrings, int(sizeof(kVersionStrings) / sizeof(kVersionStrings[0])),
};
