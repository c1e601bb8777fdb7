/*
 * Reads reading-log CSV files back into compact per-item arrays. readReadingLogs() orders the
 * files by the time of their first row, and readFile() streams each one in chunks, checks its
 * header and hands every later line to one LogBuilder shared by all the files. The builder splits
 * a row with RowFields and parses its time with parseRowTime(). It then files the row as a link
 * mark, an alarm event or an item's number, leaving out and counting any row it cannot read or
 * whose time goes back before a row already taken.
 */
#include "readings/LoggedReadings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view ReadingHeader = "time,item,value,unit,base_value,base_unit";
constexpr std::string_view RecordHeader = "record,item,value,unit,base_value,base_unit";
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr qint64 ChunkBytes = 1 << 22;
constexpr size_t FieldCount = 6;

struct RowTime {
    qint64 utcMs = 0;
    int offsetSeconds = 0;
};

// Gives the days since 1970-01-01 of a Gregorian date, counting each year from March so the leap
// day falls last. Tracing 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear 306 and
// dayOfEra 135080, so 4 × 146097 + 135080 − 719468 = 0.
qint64 daysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

std::optional<int> digits(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size())
        return std::nullopt;
    int number = 0;
    for (size_t index = at; index < at + count; ++index) {
        if (text[index] < '0' || text[index] > '9')
            return std::nullopt;
        number = number * 10 + (text[index] - '0');
    }
    return number;
}

// 2026-12-10T14:03:07.250+01:00, the fraction optional, Z for UTC; as the log's rows write it.
std::optional<RowTime> parseRowTime(std::string_view text) {
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // The digit checks come first, so the short-circuit reaches text[4] to text[16] only once the
    // text is known to be at least 19 characters long.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    size_t at = 19;
    int millis = 0;
    // Fraction digits weigh 100, 10 and 1 ms. From the fourth digit on the scale is 0, so later
    // digits are read but add nothing: ".250" and ".2509" both give 250.
    if (at < text.size() && text[at] == '.') {
        int scale = 100;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            millis += (text[at] - '0') * scale;
            scale /= 10;
        }
    }
    RowTime time;
    // Either Z ends the text, or exactly six characters follow: a sign, two digits, a colon and
    // two digits. With nothing after the seconds, the length check fails before text[at] is read.
    if (at + 1 == text.size() && text[at] == 'Z') {
        time.offsetSeconds = 0;
    } else {
        const auto offsetHours = digits(text, at + 1, 2), offsetMinutes = digits(text, at + 4, 2);
        if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') || text[at + 3] != ':' ||
            !offsetHours || !offsetMinutes)
            return std::nullopt;
        time.offsetSeconds = (text[at] == '-' ? -1 : 1) * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    const qint64 localSeconds =
        daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
    // The row's time is local, so its offset is taken off: 14:03:07.250+01:00 becomes 13:03:07.250
    // UTC.
    time.utcMs = (localSeconds - time.offsetSeconds) * 1000 + millis;
    return time;
}

// The fields of one CSV row (RFC 4180), or nothing when it does not have exactly six.
class RowFields {
public:
    // The fields view either the line or the unquoted copies this object keeps, so they hold only
    // until the next split() and only while the line's bytes live. A seventh field, an unclosed
    // quote or a character other than a comma after a closing quote refuses the row. Example:
    // "a,b,c,d,e," gives six fields, the last one empty.
    bool split(std::string_view line) {
        size_t count = 0;
        size_t at = 0;
        for (;;) {
            if (count == FieldCount)
                return false;
            if (at < line.size() && line[at] == '"') {
                std::string &text = unquoted[count];
                text.clear();
                for (++at;; ++at) {
                    if (at >= line.size())
                        return false;
                    if (line[at] == '"') {
                        if (at + 1 < line.size() && line[at + 1] == '"') {
                            text += '"';
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    text += line[at];
                }
                fields[count++] = text;
                if (at == line.size())
                    break;
                if (line[at] != ',')
                    return false;
                ++at;
            } else {
                const size_t comma = line.find(',', at);
                fields[count++] =
                    line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
                if (comma == std::string_view::npos)
                    break;
                at = comma + 1;
            }
        }
        return count == FieldCount;
    }
    std::string_view operator[](size_t index) const { return fields[index]; }

private:
    std::array<std::string_view, FieldCount> fields;
    std::array<std::string, FieldCount> unquoted;
};

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Takes rows into the log read so far, keeping the order of time.
class LogBuilder {
public:
    explicit LogBuilder(LoggedReadings &log) : log(log) {}

    void takeRow(std::string_view line) {
        if (!fields.split(line)) {
            ++log.rowsLeftOut;
            return;
        }
        std::optional<RowTime> time;
        if (fields[0] == lastTimeText) {
            time = lastTime;
        } else {
            time = parseRowTime(fields[0]);
            if (!time) {
                ++log.rowsLeftOut;
                return;
            }
            lastTimeText.assign(fields[0]);
            lastTime = *time;
        }
        // Equal times pass, so every row of one answer is taken, and because one builder spans all
        // the files, the order is checked across files too.
        if (anyTaken && time->utcMs < lastTakenMs) {
            ++log.rowsLeftOut; // the clock was set back: the run's order holds
            return;
        }
        if (!takeFields(time->utcMs)) {
            ++log.rowsLeftOut;
            return;
        }
        // An offset is added only when it differs from the last one, starting at the first row
        // taken with it, so offsets stay in time order for offsetSecondsAt().
        if (log.offsets.empty() || log.offsets.back().offsetSeconds != time->offsetSeconds)
            log.offsets.push_back({time->utcMs, time->offsetSeconds});
        anyTaken = true;
        lastTakenMs = time->utcMs;
        ++log.rowsTaken;
    }

private:
    bool takeFields(qint64 timeMs) {
        const std::string_view item = fields[1], value = fields[2], unit = fields[3];
        const std::string_view base = fields[4], baseUnit = fields[5];
        // A row without an item is a link mark. "Unconnected", or any value containing " answers
        // dropped", is kept as a break of the run; "Connected" is taken with nothing kept;
        // anything else is refused.
        if (item.empty()) {
            if (value == "Unconnected" || value.find(" answers dropped") != std::string_view::npos)
                log.linkLostMs.push_back(timeMs);
            else if (value != "Connected")
                return false;
            return true;
        }
        if (startsWith(unit, "alarm ")) {
            LoggedAlarmEvent event;
            if (unit == "alarm high")
                event.kind = LoggedAlarmEvent::Kind::High;
            else if (unit == "alarm low")
                event.kind = LoggedAlarmEvent::Kind::Low;
            else if (unit != "alarm cleared")
                return false;
            event.timeMs = timeMs;
            event.item = text(item);
            event.value = text(value);
            log.alarmEvents.push_back(event);
            return true;
        }
        double number = std::numeric_limits<double>::quiet_NaN();
        if (!base.empty()) {
            // The whole base field must parse as a number, so "12.5x" refuses the row; an empty
            // base leaves the number NaN.
            const auto parsed = std::from_chars(base.data(), base.data() + base.size(), number);
            if (parsed.ec != std::errc() || parsed.ptr != base.data() + base.size())
                return false;
        }
        // Every row of one answer carries the same time, so this keeps one answer time per
        // distinct time. Alarm rows and rows refused above add none.
        if (log.answerTimesMs.empty() || log.answerTimesMs.back() != timeMs)
            log.answerTimesMs.push_back(timeMs);
        // A number goes to the item of its name and base unit. An "OL." row without a base goes as
        // NaN to the item the name's last number went to; before any number of that name it charts
        // nothing but still counts as an answer.
        if (!base.empty()) {
            append(itemFor(item, baseUnit), timeMs, number);
        } else if (unit == "OL.") {
            // An overload belongs to the chart its item's last number went to.
            for (const Known &known : knownItems)
                if (known.name == item && known.lastOfName) {
                    append(known.index, timeMs, number);
                    break;
                }
        }
        // A time reading or a value that is not a number: an answer, nothing to chart.
        return true;
    }

    void append(size_t index, qint64 timeMs, double value) {
        log.items[index].timesMs.push_back(timeMs);
        log.items[index].values.push_back(value);
    }

    // Every known entry of the name is visited, so that at most one of them, the one with this
    // unit, has lastOfName set. A new name and unit pair gets a new item at the end of log.items
    // and becomes the name's last.
    size_t itemFor(std::string_view name, std::string_view unit) {
        Known *found = nullptr;
        for (Known &known : knownItems) {
            if (known.name == name) {
                known.lastOfName = known.unit == unit;
                if (known.lastOfName)
                    found = &known;
            }
        }
        if (found)
            return found->index;
        log.items.push_back({text(name), text(unit), {}, {}});
        knownItems.push_back({std::string(name), std::string(unit), log.items.size() - 1, true});
        return knownItems.back().index;
    }

    struct Known {
        std::string name, unit;
        size_t index;
        bool lastOfName;
    };
    LoggedReadings &log;
    RowFields fields;
    std::vector<Known> knownItems;
    std::string lastTimeText;
    RowTime lastTime;
    bool anyTaken = false;
    qint64 lastTakenMs = 0;
};

std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Why the first line shows the file is no reading log, or an empty text.
QString headerProblem(std::string_view firstLine) {
    // A leading Utf8Mark is skipped before the header is compared, and the records header gets its
    // own reason.
    if (startsWith(firstLine, Utf8Mark))
        firstLine.remove_prefix(Utf8Mark.size());
    firstLine = withoutLineEnd(firstLine);
    if (firstLine == ReadingHeader)
        return {};
    if (firstLine == RecordHeader)
        return QStringLiteral("it holds the meter's stored records, not logged readings");
    return QStringLiteral("it does not begin with the reading log's header (%1)").arg(text(ReadingHeader));
}

// The time of the file's first row, to put the files in order; nothing for a file without rows.
std::optional<qint64> firstRowMs(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 4096 bytes are looked at. If the header has no newline within them, or the
    // second line's time field does not parse, the result is nothing and the file sorts last.
    const QByteArray start = file.read(4096);
    const qsizetype firstEnd = start.indexOf('\n');
    if (firstEnd < 0)
        return std::nullopt;
    const qsizetype secondEnd = start.indexOf('\n', firstEnd + 1);
    const std::string_view row(start.constData() + firstEnd + 1,
                               size_t((secondEnd < 0 ? start.size() : secondEnd) - firstEnd - 1));
    const size_t comma = row.find(',');
    const std::optional<RowTime> time = parseRowTime(row.substr(0, comma));
    return time ? std::optional<qint64>(time->utcMs) : std::nullopt;
}

// Reads one file into the log; returns why it is no reading log, or an empty text.
QString readFile(const QString &path, LogBuilder &builder, LoggedReadings &log) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    std::string pending;
    bool headerRead = false;
    QByteArray chunk;
    for (;;) {
        // A line may straddle two chunks: its unfinished tail stays in pending, is joined to the
        // next chunk, and the erase drops only the lines already handled.
        chunk = file.read(ChunkBytes);
        if (chunk.isEmpty())
            break;
        pending.append(chunk.constData(), size_t(chunk.size()));
        std::string_view rest(pending);
        for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            if (!headerRead) {
                if (const QString problem = headerProblem(line); !problem.isEmpty())
                    return problem;
                headerRead = true;
            } else {
                builder.takeRow(withoutLineEnd(line));
            }
        }
        pending.erase(0, pending.size() - rest.size());
    }
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    // A file without any newline is judged by its text alone: empty is refused, and a lone header
    // is accepted with no rows.
    if (!headerRead)
        return pending.empty() ? QStringLiteral("it is empty") : headerProblem(pending);
    if (!pending.empty())
        ++log.rowsLeftOut; // the last row was cut
    return {};
}

QString wildcardOfPattern(const QString &name) {
    QString wildcard = name;
    wildcard.replace(QLatin1String("%Y"), QLatin1String("????"));
    for (const char *field : {"%m", "%d", "%H"})
        wildcard.replace(QLatin1String(field), QLatin1String("??"));
    wildcard.replace(QLatin1String("%%"), QLatin1String("%"));
    return wildcard;
}

} // namespace

int offsetSecondsAt(const std::vector<LoggedOffset> &offsets, qint64 timeMs) {
    if (offsets.empty())
        return 0;
    // upper_bound finds the first offset starting after timeMs, and the one before it is in force.
    // With offsets from 0 at 3600 and from 1000 at 7200, time 999 gives 3600 and time 1000 gives
    // 7200.
    const auto after =
        std::upper_bound(offsets.begin(), offsets.end(), timeMs,
                         [](qint64 time, const LoggedOffset &offset) { return time < offset.fromMs; });
    return after == offsets.begin() ? offsets.front().offsetSeconds : std::prev(after)->offsetSeconds;
}

QStringList logFilesNamed(const QStringList &names, QStringList &missing) {
    QStringList files;
    for (const QString &name : names) {
        const QFileInfo info(name);
        QStringList found;
        // A folder gives its .csv files, and a name with %, * or ? is matched by file name within
        // its own folder. A file reached through two names is listed twice.
        if (info.isDir()) {
            const QDir folder(name);
            for (const QString &entry : folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
                found << folder.filePath(entry);
        } else if (name.contains(u'%') || name.contains(u'*') || name.contains(u'?')) {
            const QDir folder = info.dir();
            for (const QString &entry :
                 folder.entryList({wildcardOfPattern(info.fileName())}, QDir::Files, QDir::Name))
                found << folder.filePath(entry);
        } else if (info.exists()) {
            found << name;
        }
        if (found.isEmpty())
            missing << name;
        files << found;
    }
    return files;
}

LoggedReadings readReadingLogs(const QStringList &paths) {
    struct Ordered {
        QString path;
        qint64 firstMs;
    };
    std::vector<Ordered> ordered;
    // A file whose first row cannot be timed gets the largest time, and the stable sort keeps such
    // files last, in the order given.
    for (const QString &path : paths)
        ordered.push_back({path, firstRowMs(path).value_or(std::numeric_limits<qint64>::max())});
    std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered &first, const Ordered &second) {
        return first.firstMs < second.firstMs;
    });

    LoggedReadings log;
    // One builder reads every file, so item indexes and the time-order check carry across files;
    // rows of a file read out of order that go back are left out.
    LogBuilder builder(log);
    for (const Ordered &file : ordered)
        if (const QString problem = readFile(file.path, builder, log); !problem.isEmpty())
            log.refusedFiles << QStringLiteral("%1: %2").arg(QFileInfo(file.path).fileName(), problem);
    return log;
}
