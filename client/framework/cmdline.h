// CCommandLineInfo: what the command line asks the application to do at start.
#pragma once

#include "cstring.h"

class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FileNothing };

    virtual ~CCommandLineInfo() = default;
    // Called for each argument: a file name (the first one counts) or a flag.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    int m_nShellCommand = FileNew;
    CString m_strFileName;
};
