// The program's entry: sets up Qt for a Japanese desktop application and runs the application
// object (AfxGetApp) through InitInstance and its message loop.
#pragma once

int AfxWinMain(int argc, char** argv);
