// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reader's paper road without its main window: fixture bank, paths, chapter tree, a paper view and the
// paper controller, for the window tests of assembly, passwords, the paper bar and grading.
#include "app/runpaths.h"
#include "app/ui/papercontroller.h"
#include "base/busy.h"
#include "base/ui/webview.h"
#include "browse/chaptertree.h"
#include "guitest.h"
#include "store/datamodule.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace guitest {

// The runtime pieces of a reader without its main window: bank, paths, tree, view and controller.
struct Road {
    // Holds the bank, tmp and app folders under one temporary root; all are removed when the Road
    // goes.
    QTemporaryDir root;
    sj::RunPaths paths;
    sj::Tdm1 dm;
    sj::ChapterTree tree;
    guitest::RecordingPrompter prompter;
    sj::Busy busy;
    // Parent of the view and the controller; controller is declared after it, so it is destroyed
    // first, while the view it refers to still exists.
    QWidget window;
    sj::WebView* view = nullptr;
    std::unique_ptr<sj::PaperController> controller;

    // The order matters: bank built, paths made, bank opened, tree loaded, paths switched to the
    // bank's id, folders made, then the view and controller; false at the first step that fails.
    bool start(const char* yaml, const sj::BankSettings& settings = {}) {
        const QString program = root.filePath(QStringLiteral("bank"));
        QString error;
        // The build error is gathered here but not passed on; callers see only false.
        if (!guitest::buildBank(QString::fromUtf8(yaml), program, {}, &error)) return false;
        paths = sj::RunPaths::make(program, root.filePath(QStringLiteral("tmp")),
                                   root.filePath(QStringLiteral("app")));
        if (!paths.ensureWorkFolder()) return false;
        dm.setWorkFolder(paths.workFolder);
        dm.bankPath = paths.bankPath();
        // openBank(1) must answer 1 for the bank to count as open.
        if (dm.openBank(1) != 1) return false;
        if (!tree.loadstart(dm, paths.workFolder, false).ok) return false;
        paths.switchToPaperBank(tree.block().bankId);
        paths.resolveSavedFiles(tree.block().bankId);
        QDir().mkpath(paths.answerDbFolder);
        QDir().mkpath(paths.workFolder);
        // The work folder is made and handed to dm again after the bank's id was applied to the
        // paths.
        dm.setWorkFolder(paths.workFolder);
        dm.answerPath = paths.answerDbPath;
        dm.statsPath = paths.statsDbPath;
        // The question tree is read before configure() is called on the controller.
        tree.getdata(sj::TreeKind::Question);

        view = new sj::WebView(&window);
        controller =
            std::make_unique<sj::PaperController>(dm, prompter, *view, paths, tree, busy, &window, &window);
        controller->configure(tree.block(), settings, std::nullopt);
        window.resize(900, 700);
        view->resize(900, 600);
        window.show();
        return true;
    }

    // The first answerable question of that kind; sub chooses sub-questions over main ones; empty
    // when none matches.
    QString idOf(const QString& kind, bool sub = false) const {
        for (const sj::PaperQuestion& q : controller->questions())
            if (q.txmark == kind && q.isSubQuestion() == sub && q.answerable()) return q.id;
        return {};
    }
    void check(const QString& element) {
        guitest::evaluate(view, QStringLiteral("document.getElementById('%1').checked=true;").arg(element));
    }
    void type(const QString& element, const QString& text) {
        guitest::evaluate(view,
                          QStringLiteral("document.getElementById('%1').value='%2';").arg(element, text));
    }
    // True only when the element exists and its inline display is not 'none'; no answer in time
    // gives an invalid value, so false.
    bool shown(const QString& element) {
        return guitest::evaluate(
                   view,
                   QStringLiteral(
                       "(function(e){return !!e && e.style.display!='none';})(document.getElementById('%1'))")
                       .arg(element))
            .toBool();
    }
    // The number of rows the query returns, with params bound in order.
    int count(sj::Database& db, const QString& sql, const QVariantList& params = {}) {
        return db.query(sql, params).rowCount();
    }
};

} // namespace guitest
