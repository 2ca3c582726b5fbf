// CBriskoApp: the application object. It starts the program (OLE, profile settings, the
// document template, the command line) and shows the about box.
#pragma once

#include "framework.h"
#include "resource.h"

class CBriskoApp : public CWinApp {
public:
    CBriskoApp();
    BOOL InitInstance() override;

protected:
    void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

extern CBriskoApp theApp;
