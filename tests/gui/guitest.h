// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the window tests: a prompter that records, fixture banks, and a reader window started on a
// fixture folder with its own temporary and user-data folders.
#include "app/papersession.h"
#include "app/runpaths.h"
#include "app/ui/mainwindow.h"
#include "bank/bankbuilder.h"
#include "base/htmlview.h"
#include "base/linkopener.h"
#include "base/prompter.h"
#include "recordingprompter.h"
#include "store/datamodule.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace sj {
class WebView;
}

namespace guitest {

using sjtest::RecordingPrompter;

// Runs the events posted so far: a zero-delay marker is posted last and waited for, so a check that nothing
// happened after an action sees everything the action posted.
void settle();

// Records the addresses the reader opens outside.
class RecordingLinkOpener : public sj::LinkOpener {
public:
    QList<QUrl> opened;
    void openLink(const QUrl& url) override { opened << url; }
};

// The page's asynchronous answers, waited for (tests only: the reader itself never waits). Each gives
// nothing (an invalid value, no states, no text) when the page does not answer in time or has no document.
QVariant evaluate(sj::WebView* view, const QString& code, int timeoutMs = 5000);
QHash<QString, sj::InputState> readInputs(sj::WebView* view, const QStringList& ids, int timeoutMs = 30000);
QString bodyText(sj::WebView* view);
// Waits until the view's current load has finished; false on time-out.
bool waitLoaded(sj::WebView* view, int timeoutMs = 10000);
// Waits until the paper session reached `state` (a page loaded, a grading ended); false on time-out.
bool waitState(sj::PaperSession& session, sj::PaperSession::State state, int timeoutMs = 20000);
// "批改试卷" on the session, and the run's result once the page has answered.
sj::GradingResult gradeAndWait(sj::PaperSession& session, int timeoutMs = 20000);

// A real mouse click, in the middle of the element `selector` (a CSS selector) of the view's page.
bool clickInPage(sj::WebView* view, const QString& selector);

// A small bank source: a top-level data node with a page, a question chapter with two questions, and
// whatever `extra` adds at the top level of the YAML (e.g. a paper or a banner).
QString smallBankYaml(const QString& extraTop = {}, const QString& bankExtra = {});

// Builds the bank into dir/data/kydata.gdb; false (with a test failure message in *error) on failure.
bool buildBank(const QString& yaml, const QString& dir, const sj::authoring::BuildOptions& options = {},
               QString* error = nullptr);

// Packs one file's bytes as a packed page (the stored form of an `init` row).
QByteArray packedFile(const QString& scratchDir, const QString& fileName, const QByteArray& bytes);

// A reader window on a bank folder: data module, paths (temporary root and user data under `root`), the
// recording prompter (or `screen`, when given, for real message boxes). finishedCode is -1 until the window
// finished.
struct Reader {
    QString programFolder;
    QTemporaryDir root;
    sj::RunPaths paths;
    std::unique_ptr<sj::Tdm1> dm;
    RecordingPrompter prompter;
    std::unique_ptr<sj::MainWindow> window;
    int finishedCode = -1;
    bool shown = false;
    bool pageShown = false; // the first page loaded in the shown window (firstPageShown)

    // `userData`: the user's data folder of another reader (a restart on the same data); else its own.
    explicit Reader(const QString& programFolder, sj::Prompter* screen = nullptr,
                    const QString& userData = {});
    // start() of the window; the deferred half follows from the event loop.
    bool start();
    // Waits until the main window is shown or finished.
    bool waitSettled(int timeoutMs = 20000);
};

} // namespace guitest
