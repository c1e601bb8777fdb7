#pragma once

#include <QString>

class QWidget;

// Asks where to export a survey report, in the default save folder; the name ends in .html.
// Empty when the user cancelled.
QString askReportPath(QWidget *parent);
