// The connect dialog's template.
#include "framework.h"
#include "resource.h"

namespace {

// ES_AUTOHSCROLL lets a text grow past the right edge of its box; without it typing would stop
// there.
const DWORD EDIT_STYLE = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// Template order is tab order.
const AfxDialogItem CONNECT_ITEMS[] = {
    {CTRL_EDITTEXT, IDC_HOST, 46, 11, 154, 12, nullptr, EDIT_STYLE, 0},
    {CTRL_EDITTEXT, IDC_PORT, 46, 27, 50, 12, nullptr, EDIT_STYLE, 0},
    {CTRL_EDITTEXT, IDC_HANDLE, 46, 43, 119, 12, nullptr, EDIT_STYLE, 0},
    {CTRL_PUSHBUTTON, IDC_COLOR, 74, 59, 29, 13, "設定...", WS_TABSTOP, 0},
    {CTRL_DEFPUSHBUTTON, IDOK, 48, 82, 50, 14, "OK", WS_TABSTOP | WS_DISABLED, 0},
    {CTRL_PUSHBUTTON, IDCANCEL, 107, 82, 50, 14, "ｷｬﾝｾﾙ", WS_TABSTOP, 0},
    {CTRL_STATIC, IDC_COLOR_SWATCH, 46, 59, 24, 12, nullptr, SS_WHITERECT | SS_SUNKEN, 0},
    {CTRL_LTEXT, -1, 13, 13, 26, 8, "ホスト名", 0, 0},
    {CTRL_LTEXT, -1, 10, 29, 33, 9, "ポート番号", 0, 0},
    {CTRL_LTEXT, -1, 10, 45, 33, 9, "ハンドル名", 0, 0},
    {CTRL_LTEXT, -1, 20, 61, 10, 8, "色", 0, 0},
};

// The item count is computed from the array, so a row added there is included by itself.
const AfxDialogTemplate CONNECT_DIALOG = {
    IDD_CONNECT, 207, 103, "接続", 9, "ＭＳ Ｐゴシック",
    DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
    CONNECT_ITEMS, int(sizeof CONNECT_ITEMS / sizeof CONNECT_ITEMS[0]),
};

const AfxDialogTemplate* const DIALOGS[] = {&CONNECT_DIALOG};

// The 1 is the length of DIALOGS and has to grow with it.
const AfxResourceTable CONNECT_RESOURCES = {
    nullptr, 0, DIALOGS, 1, nullptr, 0, nullptr, 0, nullptr, 0,
};

// Everything above is local to this file, so the template gets out only through this object, whose
// constructor receives the table's address during static initialization.
const AfxResourceRegistration registration(&CONNECT_RESOURCES);

}  // namespace
