// QTextDocument's fonts need a QGuiApplication: one on the offscreen platform, for the whole run.
#pragma once

#include <QGuiApplication>

#include <cstdlib>

inline void startOffscreenApplication(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
}
