// How long /api/history takes for a day of answers (57,600 answers, one every 1.5 s, four
// readings each, the items rotating as the simulator's do): the JSON alone, and the whole request
// over HTTP on the loopback address. Run by hand: bench_page [REQUESTS]
#include "publish/PageApi.h"
#include "publish/PageServer.h"
#include "support/MeterTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

// Answers at one per 1.5 s over 24 hours: 86,400,000 ms / 1500 = 57,600, which fits an int.
constexpr int AnswersPerDay = 24 * 3600 * 1000 / 1500;

// A run whose only content is its reading history, filled once in the constructor; the latest
// answer, link and alarms are empty, and both clocks stand at the last answer.
class DayOfAnswers final : public RunView {
public:
    DayOfAnswers() {
        // Starting a day back puts the last answer close to the current wall time.
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        const char *const items[][4] = {
            {"P1", "Q1", "S1", "PF1"}, {"U1", "U2", "U3", "I1"}, {"P", "Q", "S", "PF"}};
        const char *const units[4] = {"W", "var", "VA", " "};
        for (int answer = 0; answer < AnswersPerDay; ++answer) {
            // answer % 3 picks the row of four item names, so the three sets of items take turns,
            // each in every third answer.
            const auto &names = items[answer % 3];
            std::vector<MeterTexts> readings;
            for (int place = 0; place < 4; ++place) {
                const bool voltage = answer % 3 == 1;
                // Voltage rows sit near 230 and the others near 1000, plus a step of 0.0 to 9.9:
                // for answer 1, place 3 it is (7 + 39) % 100 / 10 = 4.6, giving 234.6 with unit A.
                const double value = (voltage ? 230.0 : 1000.0) + (answer * 7 + place * 13) % 100 / 10.0;
                readings.push_back({names[place], QString::number(value, 'f', 1),
                                    voltage ? (place == 3 ? "A" : "V") : units[place]});
            }
            // The monotonic time runs 0, 1500, 3000 ms and so on, ending at 57,599 × 1500 =
            // 86,398,500 ms.
            nowMs = qint64(answer) * 1500;
            readings_.addAnswer(start.addMSecs(nowMs), nowMs, meterReadings(readings));
        }
        // The wall clock is left at the last answer's time, in step with monotonicMs.
        wallAtEnd = start.addMSecs(nowMs);
    }
    std::optional<LatestAnswer> latestAnswer() const override { return std::nullopt; }
    PageLink link() const override { return {}; }
    std::vector<Alarm> raisedAlarms() const override { return {}; }
    const ReadingHistory &history() const override { return readings_; }
    qint64 monotonicMs() const override { return nowMs; }
    QDateTime currentDateTime() const override { return wallAtEnd; }

private:
    ReadingHistory readings_;
    qint64 nowMs = 0;
    QDateTime wallAtEnd;
};

// The thread's own CPU time: on a loaded machine the wall clock says more about the neighbours.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds become fractional milliseconds: 2 s and 500,000 ns give 2000.5 ms.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Takes its values by copy, so the caller's order stays; with an even count it returns the upper
// of the two middle values, index 10 of 20.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    // At least one request, so the vectors given to median and max_element are never empty; a zero
    // or non-numeric argument becomes 1.
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    DayOfAnswers run;
    // From the lowest to the highest time with no item named: every answer and item.
    const SpanQuery whole{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), {}};

    std::vector<double> json;
    std::vector<double> jsonCpu;
    qsizetype bytes = 0;
    for (int request = 0; request < requests; ++request) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        // Only the size is kept; each HTTP reply is checked against it.
        bytes = historyJson(run, whole).size();
        jsonCpu.push_back(cpuMs() - cpuStart);
        json.push_back(timer.nsecsElapsed() / 1e6);
    }

    PageServer server(run, PageSettings{});
    QString error;
    const std::optional<uint16_t> port = server.start(&error);
    if (!port) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QNetworkAccessManager client;
    std::vector<double> http;
    std::vector<double> httpCpu;
    for (int request = 0; request < requests; ++request) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        QNetworkReply *reply =
            client.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/history").arg(*port))));
        // A nested loop runs until the reply is finished; because the server works on this same
        // thread, it serves the request inside this loop.
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        // A reply of any length other than the JSON measured above counts as a failure and ends
        // the run.
        if (reply->error() != QNetworkReply::NoError || reply->readAll().size() != bytes) {
            std::fprintf(stderr, "the request failed: %s\n", qPrintable(reply->errorString()));
            return 1;
        }
        reply->deleteLater();
        httpCpu.push_back(cpuMs() - cpuStart);
        http.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("answers %d, history %.1f MB\n", AnswersPerDay, double(bytes) / 1e6);
    std::printf("historyJson: median %.1f ms, max %.1f ms; CPU median %.1f ms (%d runs)\n", median(json),
                *std::max_element(json.begin(), json.end()), median(jsonCpu), requests);
    // Server and client share the thread: the CPU time is both of theirs.
    std::printf("GET /api/history: median %.1f ms, max %.1f ms; CPU median %.1f ms (%d requests)\n",
                median(http), *std::max_element(http.begin(), http.end()), median(httpCpu), requests);
    return 0;
}
