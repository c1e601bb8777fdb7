#pragma once

// The live page's JSON: the latest answer with the link and the alarms, the history of a span and
// its statistics, numbers in base units and times in ISO 8601 with their offset. Pure over a
// RunView: the server only routes to these.
//
//     GET /api/latest
//     GET /api/history?from=TIME&to=TIME&item=NAME
//     GET /api/statistics?from=TIME&to=TIME

#include "publish/RunView.h"

#include <QByteArray>
#include <QUrlQuery>

#include <optional>

// The answers a request asks about: from and to on the run's monotonic clock, and one item or all.
struct SpanQuery {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    QString item; // empty: every item
};

// The span a query names, its times read against the run's clocks as they are now; or nothing,
// with why in `error`, for a parameter that is unknown, given twice or not a time with its offset.
std::optional<SpanQuery> spanQuery(const QUrlQuery &query, bool itemAllowed, const RunView &run,
                                   QString *error);

// {"time", "readings": [... as read --json writes them ...], "link": "connected"|"lost",
// "link_since", "alarms": [{"item", "limit", "since", "value", "unit", "side", "text"}]}
QByteArray latestJson(const RunView &run);
// {"items": [{"item", "unit", "points": [[time, number or null], ...]}], "gaps": [{"from", "to"}]}:
// null for an overload; a gap where the link was lost or no answer came for a while, from the
// answer before it to the one after it (null while it lasts).
QByteArray historyJson(const RunView &run, const SpanQuery &span);
// {"items": [{"item", "unit", "lowest", "lowest_time", "highest", "highest_time", "mean",
// "latest", "latest_time", "overloads", "energy"}]}: what the trend window writes under its
// charts; an overload is null with its time, energy only for W, var and VA.
QByteArray statisticsJson(const RunView &run, const SpanQuery &span);
// What the page is told after each change: the latest answer's members, "points" with
// "after_gap" for the newest answer's numbers as the history keeps them, and the logger's "now".
QByteArray updateJson(const RunView &run);
