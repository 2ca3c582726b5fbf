// Brisko's start-up: the Qt application as Brisko (its names, which also place the settings, Qt's
// own texts in Japanese and the Japanese Gothic font), the command line and the main window.
#pragma once

#include <QApplication>

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // --help and --version answer and end the program here. A log file named on the command line
    // is opened into the main window; when it cannot be, the user is told and the program ends.
    // Otherwise the main window runs until it is closed. Returns the exit status.
    int run();

private:
    // The arguments as Qt leaves them once it has taken its own options.
    int& m_argc;
    char** m_argv;
};
