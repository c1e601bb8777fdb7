/*
 * Reaches a window's controls by object name alone. findControl stops the test program when no
 * child has that name, and it turns a QMenu into its menu-bar action. The other helpers branch
 * from there on label, action or widget. clickTab shows the window and waits for it to be exposed
 * before clicking the tab strip with the mouse.
 */
#include "support/WindowControls.h"

#include "app/TabStrip.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>

QObject *findControl(const QObject &window, const QString &name) {
    QObject *found = window.findChild<QObject *>(name);
    if (!found)
        qFatal("no control named %s", qPrintable(name));
    // Handing back the menu's action makes caption, isEnabled and setEnabled act on its entry in
    // the menu bar.
    if (auto *menu = qobject_cast<QMenu *>(found))
        return menu->menuAction();
    return found;
}

QString caption(const QObject &window, const QString &name) {
    QObject *found = findControl(window, name);
    if (auto *label = qobject_cast<QLabel *>(found))
        return label->text();
    if (auto *action = qobject_cast<QAction *>(found))
        return action->text();
    // Neither a label nor an action: control<QAbstractButton> stops the program if it is not a
    // button either.
    return control<QAbstractButton>(window, name).text();
}

bool isEnabled(const QObject &window, const QString &name) {
    QObject *found = findControl(window, name);
    if (auto *action = qobject_cast<QAction *>(found))
        return action->isEnabled();
    return qobject_cast<QWidget *>(found)->isEnabled();
}

void setEnabled(const QObject &window, const QString &name, bool enabled) {
    QObject *found = findControl(window, name);
    if (auto *action = qobject_cast<QAction *>(found))
        action->setEnabled(enabled);
    else
        qobject_cast<QWidget *>(found)->setEnabled(enabled);
}

void clickButton(const QObject &window, const QString &name) {
    // click() and trigger() do nothing on a disabled button or action, as the user would find.
    control<QAbstractButton>(window, name).click();
}

void chooseMenu(const QObject &window, const QString &name) {
    control<QAction>(window, name).trigger();
}

void clickTab(QWidget &window, int tab) {
    if (!window.isVisible()) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window did not come on screen");
    }
    QTabBar *bar = control<TabStrip>(window, QStringLiteral("TabStrip1")).tabBar();
    // Tabs here count from 1 and the bar from 0, so tab 2 clicks index 1, at the centre of its
    // rectangle.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab - 1).center());
}
