// The page the senders chose their colours for: white with black default text, whatever the
// desktop's palette (on a dark desktop the default black text would all but vanish). The log and
// the roster show names in those colours; the rest of the window follows the desktop.
#pragma once

#include <QPalette>
#include <QWidget>

inline void useWhitePage(QWidget* widget)
{
    QPalette page = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        page.setColor(group, QPalette::Base, Qt::white);
        page.setColor(group, QPalette::Text, Qt::black);
    }
    widget->setPalette(page);
}
