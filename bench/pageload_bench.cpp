// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a 2,000-question paper page, and the largest (20,000 questions), into the paper view against
// loading a page of the same size made of plain paragraphs.
//
// Figures "page_load" and "page_load_20k", each "/ours" and "/baseline", the time from navigate() to the end
// of the load in the real web view (offscreen):
//   ours      the paper page as the paper build writes it: head with its scripts, section headings, 2,000
//             question blocks of every kind with their inputs, hidden answers, marks and links, in GBK
//   baseline  a GBK page of the same byte size holding only <p> paragraphs of text
// bench/run prints ours / baseline time (above 1: ours is slower).
#include "base/ui/webview.h"
#include "paper/paperpage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace sj;

constexpr int kQuestions = 2000;
constexpr int kLargeQuestions = 20000;

QByteArray paperPage(int count) {
    static const char* kinds[] = {"单选", "多选", "判断", "填空", "简答"};
    const QString stem =
        QStringLiteral("下列关于细胞结构与功能的叙述中，正确的是哪一项？请说明理由并写出推导过程。");
    QString page = pageHead(QStringLiteral("页面载入测试卷"), QStringLiteral("lzmain.css"));
    PageOptions options;
    int section = 0;
    for (int k = 0; k < 5; ++k) {
        page += sectionHeading(++section, QString::fromUtf8(kinds[k]));
        for (int i = k; i < count; i += 5) {
            QuestionMarkup q;
            q.id = QString::number(1000 + i);
            q.rowNumber = i + 1;
            q.txmark = QString::fromUtf8(kinds[k]);
            q.danum = 4;
            q.questionHtml =
                txttohtml(QStringLiteral("%1 %2\r\nA. 甲 B. 乙 C. 丙 D. 丁").arg(i + 1).arg(stem));
            q.answerHtml = txttohtml(QStringLiteral("B"));
            q.explanationHtml = txttohtml(QStringLiteral("解析：") + stem);
            page += questionBlock(q, options);
        }
    }
    page += pageEnd();
    return encodePage(page);
}

// Paragraphs of plain text up to the same byte size, under the same charset declaration.
QByteArray plainPage(qsizetype size) {
    const QByteArray head = encodePage(
        QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                       "<title>页面载入测试卷</title></head><body>\n"));
    const QByteArray tail = "</body></html>\n";
    const QByteArray para = encodePage(QStringLiteral(
        "<p>下列关于细胞结构与功能的叙述中，正确的是哪一项？请说明理由并写出推导过程。</p>\n"));
    QByteArray out = head;
    while (out.size() + para.size() + tail.size() <= size)
        out += para;
    out += QByteArray(qMax<qsizetype>(0, size - out.size() - tail.size()), ' ');
    out += tail;
    return out;
}

struct Pages {
    QTemporaryDir dir;
    QString ours, baseline, large, largeBaseline, blank;
    std::unique_ptr<WebView> view;

    Pages() {
        const QByteArray paper = paperPage(kQuestions);
        ours = dir.filePath(QStringLiteral("paper.htm"));
        baseline = dir.filePath(QStringLiteral("plain.htm"));
        write(ours, paper);
        write(baseline, plainPage(paper.size()));
        const QByteArray largePaper = paperPage(kLargeQuestions);
        large = dir.filePath(QStringLiteral("paper20k.htm"));
        largeBaseline = dir.filePath(QStringLiteral("plain20k.htm"));
        write(large, largePaper);
        write(largeBaseline, plainPage(largePaper.size()));
        blank = dir.filePath(QStringLiteral("blank.htm"));
        write(blank, "<html><body></body></html>");
        view = std::make_unique<WebView>();
        view->resize(1000, 800);
        view->show();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
};

Pages& pages() {
    static Pages p;
    return p;
}

// Runs the loop until the view's load has finished; false on time-out. The benchmark waits; the reader
// itself goes on at the view's completion.
bool waitLoaded(WebView* view, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (view->isLoading() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !view->isLoading();
}

void load(benchmark::State& state, const QString& path) {
    Pages& p = pages();
    for (auto _ : state) {
        // Start from an empty page so that every load parses and lays out the whole file.
        p.view->navigate(p.blank);
        waitLoaded(p.view.get(), 30000);
        QElapsedTimer t;
        t.start();
        p.view->navigate(path);
        // The largest page is some 40 MB: minutes on a loaded machine, for the plain page as well.
        if (!waitLoaded(p.view.get(), 900000)) {
            state.SkipWithError("the page did not load");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["bytes"] = double(QFile(path).size());
}

void BM_PageLoadOurs(benchmark::State& state) {
    load(state, pages().ours);
}
void BM_PageLoadBaseline(benchmark::State& state) {
    load(state, pages().baseline);
}
void BM_PageLoad20kOurs(benchmark::State& state) {
    load(state, pages().large);
}
void BM_PageLoad20kBaseline(benchmark::State& state) {
    load(state, pages().largeBaseline);
}

BENCHMARK(BM_PageLoadOurs)
    ->Name("page_load/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PageLoadBaseline)
    ->Name("page_load/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_PageLoad20kOurs)
    ->Name("page_load_20k/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);
BENCHMARK(BM_PageLoad20kBaseline)
    ->Name("page_load_20k/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    sj::registerWebSchemes();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pages().view.reset(); // the engine's page goes before the application object
    return 0;
}
