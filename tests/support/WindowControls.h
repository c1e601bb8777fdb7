#pragma once

// The window as its user meets it: each control found by its object name, commands given by
// clicking a button, a tab or a menu entry, never by reaching into the window's members.

#include <QObject>
#include <QString>

class QAction;
class QWidget;

// The window's object of that name and type; the test program stops if there is none, since
// every later step would only restate that.
QObject *findControl(const QObject &window, const QString &name);

template <class Control>
Control &control(const QObject &window, const QString &name) {
    auto *found = qobject_cast<Control *>(findControl(window, name));
    if (!found)
        qFatal("the control named %s is not a %s", qPrintable(name), Control::staticMetaObject.className());
    return *found;
}

// What a label, a button or a menu entry says.
QString caption(const QObject &window, const QString &name);

// A button or a menu entry (a whole menu through its entry in the menu bar).
bool isEnabled(const QObject &window, const QString &name);
void setEnabled(const QObject &window, const QString &name, bool enabled);

// A left click on a button, as the user gives it: nothing happens while the button is disabled.
void clickButton(const QObject &window, const QString &name);
// A menu entry chosen: nothing happens while it is disabled.
void chooseMenu(const QObject &window, const QString &name);
// A left click on tab 1 (Realtime) or 2 (Record) of the window's tab strip; shows the window
// first, since a tab is only clicked on a window on screen.
void clickTab(QWidget &window, int tab);
