#pragma once

#include <QString>

class CommonDialog;
class Failures;
class QWidget;

// The save dialog shared by both saves and the log: the default folder and name, the type offered
// first, and what a cancelled or failing dialog means.
class SaveDialog {
public:
    SaveDialog(CommonDialog &CommonDialog1, QWidget &window, const Failures &failures);

    // True when the user chose a file (the dialog's FileName); a snapshot of the window goes to the
    // clipboard first when asked for and the first type is offered.
    bool show(const QString &filter, const QString &firstTypeExt, const QString &otherTypeExt,
              bool snapshotForFirstType);

private:
    CommonDialog &CommonDialog1;
    QWidget &window;
    const Failures &failures;
};
