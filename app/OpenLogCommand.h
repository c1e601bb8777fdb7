#pragma once

#include <QObject>
#include <QStringList>

class Failures;
class LogTrendWindow;
class QWidget;

// File, Open log...: past reading logs in a trend window of their own, one window per opening.
class OpenLogCommand final : public QObject {
    Q_OBJECT
public:
    OpenLogCommand(const Failures &failures, QWidget &window);

    void menuopenlog_Click();
    // Reads the logs (files, or folders of them) and shows them in a trend window of their own;
    // nullptr, after saying why, when they hold no answers.
    LogTrendWindow *openLogs(const QStringList &names);

private:
    const Failures &failures;
    QWidget &window;
};
