#pragma once

// A survey's report as documents: JSON for other programs (numbers in base units, ratios, ISO 8601
// times with their offset) and one self-contained HTML page for people, its charts inline SVG,
// that prints one section per page. Pure.

#include "readings/SurveyReport.h"

#include <QByteArray>
#include <QString>

// A time of the report in the logs' local time with its offset: 2026-10-25T02:30:00.000+01:00.
QString surveyIsoTime(const SurveyReport &report, qint64 timeMs);

QByteArray surveyJson(const SurveyReport &report);

// `programVersion` names the program that made it.
QByteArray surveyHtml(const SurveyReport &report, const QString &programVersion);

// Writes `surveyHtml` or `surveyJson`, after the name's extension (.json, else HTML); returns why
// it could not, or an empty text.
QString saveSurveyReport(const SurveyReport &report, const QString &path, const QString &programVersion);
