// Qt's own texts in Japanese: the usage and the errors of the command line, the buttons of its
// boxes and dialogs. Qt's translation (qtbase_ja) comes first; the texts it lacks (the help
// options' own lines, those of Qt's own options) are given here.
#pragma once

class QCoreApplication;

// Installs both into app, so that everything Qt says from now on is in Japanese.
void installJapaneseTexts(QCoreApplication& app);
