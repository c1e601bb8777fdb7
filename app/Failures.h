#pragma once

#include <QString>

class Platform;
class QWidget;

// How a failing save, printout or log tells the user: a beep and a warning box over the window.
class Failures {
public:
    Failures(Platform &platform, QWidget &window);

    void warnUser(const QString &text, const QString &title) const;
    void reportSaveError(const QString &path, const QString &reason) const;
    void reportPrintingError(const QString &reason) const;

private:
    Platform &platform;
    QWidget &window;
};
