// Message boxes and the test hooks that answer them and modal dialogs without a person.
#pragma once

#include "cstring.h"

#include <functional>

class QWidget;

struct AfxMessageBoxCall {
    CString text;
    CString caption;
    UINT type;
};

// When set, every message box is answered by the hook (its result is the box's result) instead
// of being shown.
void AfxSetMessageBoxHook(std::function<int(const AfxMessageBoxCall&)> hook);
// When set, the hook is called once a modal dialog is up and its loop runs; the hook may work
// the dialog's widgets and end it.
void AfxSetModalHook(std::function<void(QWidget* dialog)> hook);

// Shows a message box over `parent` (or the active window) and returns the button pressed.
int AfxShowMessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type);
// Called by every modal loop right after it starts.
void AfxNotifyModalStarted(QWidget* dialog);
