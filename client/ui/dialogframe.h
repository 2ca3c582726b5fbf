// The frame of the program's dialogs and message boxes: a title with the system menu and the close
// button, never minimize or maximize (none of them can be resized).
#pragma once

#include <Qt>

inline constexpr Qt::WindowFlags DIALOG_FRAME = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                                Qt::MSWindowsFixedSizeDialogHint;
