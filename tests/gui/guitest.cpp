// SPDX-License-Identifier: GPL-3.0-or-later
#include "guitest.h"

#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "store/packing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

namespace guitest {

// Builds a two-branch bank text: bankExtra (%2) is inserted at line start just before "tree:", so
// its lines sit in the bank block, and extraTop (%1) is appended after the questions. The outline
// pages named here are the ones buildBank writes.
QString smallBankYaml(const QString& extraTop, const QString& bankExtra) {
    return QStringLiteral(R"(bank:
  id: GUITEST01
  data_version: "1.4"
%2tree:
  - text: 学习大纲
    key: dg
    kind: data
    page: outline/dg.htm
    children:
      - text: 第一节
        key: dg1
        kind: data
        flags: [no_copy]
        page: outline/dg1.htm
  - text: 练习题
    key: lx
    children:
      - text: 选择题
        key: lx1
questions:
  - chapter: lx1
    kind: 单选
    question: "1+1=? A. 1 B. 2"
    answer: B
  - chapter: lx1
    kind: 判断
    question: 地球是圆的
    answer: 对
%1)")
        .arg(extraTop, bankExtra);
}

namespace {
// Makes the parent folder first. A file that cannot be opened is skipped silently, so callers find
// out only when a later read fails.
void writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
} // namespace

// Both outline pages are written for every bank, whether or not its YAML names them. The built
// bank always goes to data/kydata.gdb under dir.
bool buildBank(const QString& yaml, const QString& dir, const sj::authoring::BuildOptions& options,
               QString* error) {
    // The outline pages the small bank names.
    writeText(
        dir + QStringLiteral("/outline/dg.htm"),
        QByteArrayLiteral("<html><head><meta charset=\"utf-8\"></head><body><p>大纲正文</p></body></html>"));
    writeText(dir + QStringLiteral("/outline/dg1.htm"),
              QByteArrayLiteral(
                  "<html><head><meta charset=\"utf-8\"></head><body><p>第一节正文</p></body></html>"));
    // Any std::exception from the build becomes false, with its text stored in error when a
    // pointer is given.
    try {
        sj::authoring::buildBankFromText(yaml, dir, dir + QStringLiteral("/data/kydata.gdb"), options);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Writes bytes as fileName in scratchDir, packs it into packed.bin, and returns the packed bytes.
// It returns an empty array if packed.bin cannot be read back.
QByteArray packedFile(const QString& scratchDir, const QString& fileName, const QByteArray& bytes) {
    const QString main = scratchDir + QLatin1Char('/') + fileName;
    writeText(main, bytes);
    const QString packed = scratchDir + QStringLiteral("/packed.bin");
    // Removes the previous packed.bin first, so a pack that writes nothing cannot return an
    // earlier call's bytes.
    QFile::remove(packed);
    sj::pack::saveallfile(packed, main, sj::pack::getnoextfile(main, 1));
    QFile f(packed);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Temp and, by default, user data live under root. Passing the same userData to two Readers in
// turn lets the second start see what the first left. The window prompts through screen when one
// is given, otherwise through this Reader's own prompter.
Reader::Reader(const QString& folder, sj::Prompter* screen, const QString& userData) : programFolder(folder) {
    paths = sj::RunPaths::make(programFolder, root.path() + QStringLiteral("/tmp"),
                               userData.isEmpty() ? root.path() + QStringLiteral("/appdata") : userData);
    QDir().mkpath(paths.tempRoot);
    dm = std::make_unique<sj::Tdm1>(paths.workFolder);
    window = std::make_unique<sj::MainWindow>(*dm, paths, screen ? *screen : prompter);
    // finishedCode stays negative until finished fires; waitSettled relies on that.
    QObject::connect(window.get(), &sj::MainWindow::finished, [this](int code) { finishedCode = code; });
    QObject::connect(window.get(), &sj::MainWindow::shownByStartup, [this] { shown = true; });
    QObject::connect(window.get(), &sj::MainWindow::firstPageShown, [this] { pageShown = true; });
}

bool Reader::start() {
    return window->start();
}

// Both waits share one timer, so the whole call is bounded by timeoutMs. It returns true once the
// window was shown or has finished, even if the paper is still loading when time runs out.
bool Reader::waitSettled(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!shown && finishedCode < 0 && t.elapsed() < timeoutMs)
        QTest::qWait(20);
    // Let the show handler's checks and what they posted run, and the first paper load.
    settle();
    // Only a shown, unfinished window with a paper controller has a first paper to wait for.
    if (shown && finishedCode < 0 && window->paperController()) {
        const sj::PaperSession& session = window->paperController()->session();
        while ((session.state() == sj::PaperSession::State::Loading || window->paperController()->isBusy()) &&
               t.elapsed() < timeoutMs)
            QTest::qWait(20);
    }
    return shown || finishedCode >= 0;
}

// Spins the loop until a zero-delay timer fires. This gives events queued ahead of it, such as
// posted startup checks, their turn before the caller goes on.
void settle() {
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    while (!reached)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QVariant evaluate(sj::WebView* view, const QString& code, int timeoutMs) {
    // Without a document it returns an invalid QVariant at once. It also returns one when no reply
    // comes in time.
    if (!view->hasDocument()) return {};
    std::optional<QVariant> value;
    view->evaluate(
        code, [&value](const QVariant& v) { value = v; }, timeoutMs);
    QElapsedTimer t;
    t.start();
    // Waits 100 ms beyond the timeout handed to the view.
    while (!value && t.elapsed() < timeoutMs + 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return value.value_or(QVariant());
}

QHash<QString, sj::InputState> readInputs(sj::WebView* view, const QStringList& ids, int timeoutMs) {
    std::optional<QHash<QString, sj::InputState>> inputs;
    auto answered = std::make_shared<bool>(false);
    view->readInputs(ids, [&inputs, answered](const sj::HtmlView::InputsReply& reply) {
        *answered = true;
        inputs = reply.inputs;
    });
    QElapsedTimer t;
    t.start();
    // On timeout the result is an empty hash, which looks the same as a reply with no inputs.
    while (!*answered && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return inputs.value_or(QHash<QString, sj::InputState>());
}

QString bodyText(sj::WebView* view) {
    return evaluate(view, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

bool waitLoaded(sj::WebView* view, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (view->isLoading() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !view->isLoading();
}

bool waitState(sj::PaperSession& session, sj::PaperSession::State state, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (session.state() != state && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return session.state() == state;
}

// Connects before grade() so an emission made during grade() is still caught. It disconnects
// afterwards so later gradings do not reach this call's local result.
sj::GradingResult gradeAndWait(sj::PaperSession& session, int timeoutMs) {
    std::optional<sj::GradingResult> result;
    const QMetaObject::Connection c = QObject::connect(&session, &sj::PaperSession::graded,
                                                       [&result](const sj::GradingResult& r) { result = r; });
    session.grade();
    QElapsedTimer t;
    t.start();
    while (!result && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(c);
    // On timeout this is a default GradingResult, so callers should check its fields.
    return result.value_or(sj::GradingResult{});
}

bool clickInPage(sj::WebView* view, const QString& selector) {
    // The script scrolls the element into view, then returns its centre in viewport coordinates.
    // An empty list means no element matched.
    const QVariantList at =
        guitest::evaluate(
            view,
            QStringLiteral("(function(e){if(!e)return [];e.scrollIntoView();var r=e.getBoundingClientRect();"
                           "return [r.left+r.width/2,r.top+r.height/2];})(document.querySelector('%1'))")
                .arg(selector))
            .toList();
    if (at.size() != 2) return false;
    const QPoint point(int(at[0].toDouble()), int(at[1].toDouble()));
    // The click goes to the focus proxy when the view has one, falling back to the view itself.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}

} // namespace guitest
