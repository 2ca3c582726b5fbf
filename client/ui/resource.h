// Resource ids of Brisko: templates, menus, strings, controls and commands.
#pragma once

// Templates, menus, accelerators, icons (one id may name several kinds).
#define IDR_CNTR_INPLACE 6
#define IDD_ABOUTBOX 100
#define IDD_SEND_BAR 103
#define IDR_MAINFRAME 128
#define IDD_CONNECT 130

// Strings.
#define IDP_OLE_INIT_FAILED 100
#define ID_INDICATOR_CONNECT 61204

// Controls.
#define IDC_HOST 1000
#define IDC_PORT 1001
#define IDC_HANDLE 1002
#define IDC_COLOR 1003
#define IDC_MESSAGE 1006
#define IDC_SEND 1007
#define IDC_PROMPT 1008
#define IDC_COLOR_SWATCH 1010

// Commands.
#define ID_CANCEL_EDIT_CNTR 32768
#define ID_CONNECT 32771
#define ID_DISCONNECT 32772

// The send bar's control id within the frame.
#define IDW_SEND_BAR 128
