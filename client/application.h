// Brisko's start-up: the Qt application as Brisko (its names, which also place the settings, Qt's
// own texts in Japanese and the Japanese Gothic font), the command line and the main window.
#pragma once

#include <QApplication>
#include <QIcon>

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // --help and --version answer and end the program here. A log file named on the command line
    // is opened into the main window; when it cannot be, the user is told and the program ends.
    // Otherwise the main window runs until it is closed. Returns the exit status.
    int run();

    // The names Qt knows the program by: the application "Brisko" with its version, and the
    // organisation that its settings (the recent-file list) are kept under.
    static void setIdentity();

    // The program's name: the main window's title and the caption of the program's own boxes.
    static QString name();

    // The icon of the main window and the about box.
    static QIcon icon();
};
