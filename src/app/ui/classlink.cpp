// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/classlink.h"

#include "answering/answerfile.h"
#include "answering/savedlogin.h"
#include "answering/ui/paperbar.h"
#include "app/runpaths.h"
#include "app/ui/papercontroller.h"
#include "base/errorlog.h"
#include "base/prompter.h"
#include "classmode/classjoin.h"
#include "classmode/classreport.h"
#include "classmode/classsession.h"
#include "classmode/ui/classaccountdialog.h"
#include "classmode/ui/teacherview.h"
#include "store/datamodule.h"
#include "store/secrets.h"

#include <QAction>
#include <QWidget>

namespace sj {

// Parented to the window, so it is destroyed with it. The teacher action stays hidden until a
// teacher account begins.
ClassLink::ClassLink(Tdm1& dm, RunPaths& paths, Prompter& prompter, PaperController& paper, ChapterTree& tree,
                     QWidget* window)
    : QObject(window), dm_(dm), paths_(paths), prompter_(prompter), paper_(paper), tree_(tree),
      window_(window) {
    join_ = new QAction(kJoinClass, this);
    join_->setObjectName(QStringLiteral("JoinClassAction"));
    connect(join_, &QAction::triggered, this, &ClassLink::join);
    teacherAction_ = new QAction(kTeacherViewCaption, this);
    teacherAction_->setObjectName(QStringLiteral("TeacherViewAction"));
    teacherAction_->setVisible(false);
    connect(teacherAction_, &QAction::triggered, this, &ClassLink::openTeacherView);
}

ClassLink::~ClassLink() {
    // The grading must not call into a session that is gone.
    if (session_) paper_.grading().onCommitting = {};
}

ClassAccountDialog* ClassLink::accountDialog() const {
    return dialog_;
}

TeacherView* ClassLink::teacherView() const {
    return teacherView_;
}

// A non-empty bank id is taken only once; an empty one leaves start() callable again. The id is
// stored before the answer-database test, yet join() also needs that path.
void ClassLink::start(const QString& bankId) {
    if (!bankId_.isEmpty()) return; // once per run
    bankId_ = bankId;
    if (paths_.answerDbPath.isEmpty()) return; // no user data for this bank: nothing to send from
    QString error;
    const ClassStore store(paths_.userDataFolder);
    const std::optional<ClassFile> file = classOfBank(store, paths_.programFolder, bankId, &error);
    // No class file with an empty error means the bank has no class, and nothing is said. A
    // non-empty error is logged and shown.
    if (!file) {
        if (!error.isEmpty()) {
            saveerror(QStringLiteral("class: ") + error);
            prompter_.message(msgClassFileRefused(error));
        }
        return;
    }
    // A stored account for the class code starts at once; otherwise the account window is asked
    // first.
    if (const std::optional<ClassAccount> account = store.account(file->code))
        begin(*file, *account);
    else
        askAccount(*file);
}

void ClassLink::join() {
    if (bankId_.isEmpty() || paths_.answerDbPath.isEmpty()) return;
    const QString path = prompter_.openFile(kJoinClass, QStringLiteral("班级文件(*.ini)"));
    if (path.isEmpty()) return;
    QString error;
    // joinClass checks the chosen file against this bank's id. A joined class always goes through
    // the account window, even when an account is stored.
    const std::optional<ClassFile> file = joinClass(ClassStore(paths_.userDataFolder), path, bankId_, &error);
    if (!file) {
        saveerror(QStringLiteral("class: ") + error);
        prompter_.message(msgClassFileRefused(error));
        return;
    }
    askAccount(*file);
}

void ClassLink::askAccount(const ClassFile& file) {
    // Any earlier account window is scheduled for deletion before the new one replaces it.
    if (dialog_) dialog_->deleteLater();
    const ClassStore store(paths_.userDataFolder);
    dialog_ = new ClassAccountDialog(file, store.caFile(file.code), window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The login window's identity, where the bank asks for one.
    if (const std::optional<SavedLogin> saved = readSavedLogin(paths_.savedLoginFile))
        dialog_->prefill(saved->first, saved->second);
    // The file is captured by value, so it outlives this call. If saving the account fails, the
    // error is reported but begin() still runs, so the class works for this run.
    connect(dialog_, &ClassAccountDialog::accountAccepted, this, [this, file](const ClassAccount& account) {
        QString error;
        if (!ClassStore(paths_.userDataFolder).saveAccount(file.code, account, &error)) {
            saveerror(QStringLiteral("class: ") + error);
            prompter_.message(msgClassFileRefused(error));
        }
        begin(file, account);
    });
    dialog_->open();
}

void ClassLink::begin(const ClassFile& file, const ClassAccount& account) {
    file_ = file;
    account_ = account;
    // The grading hook is cleared before the old session is destroyed, so grading never calls into
    // a deleted session.
    if (session_) {
        paper_.grading().onCommitting = {};
        session_.reset();
    }
    const QString caFile = ClassStore(paths_.userDataFolder).caFile(file.code);
    // A teacher gets no session, only the teacher view. Any old view is dropped so the next one
    // connects with the new account.
    if (account.teacher) {
        teacherAction_->setVisible(true);
        if (teacherView_) teacherView_->deleteLater();
        teacherView_ = nullptr;
        openTeacherView();
        return;
    }
    // The answer database as the grading finds it (an older file may carry the name ending in "1").
    const QString existing = existingAnswerDb(paths_.answerDbPath);
    // Falls back to the configured path when existingAnswerDb() returns an empty string.
    session_ = std::make_unique<ClassSession>(file, caFile, account, bankId_,
                                              existing.isEmpty() ? paths_.answerDbPath : existing,
                                              Secrets::get().answers);
    // attach() ties the session to the grading; this is why begin() and the destructor clear
    // grading().onCommitting.
    session_->attach(paper_.grading());
    // The student's identity goes into what the reader records, as the login window's would.
    paper_.setStudent(account.name, account.number);
    // The text is set now and then follows statusChanged. Qt drops the connection when the session
    // is destroyed.
    paper_.paperBar()->setSyncText(session_->statusText());
    connect(session_.get(), &ClassSession::statusChanged, paper_.paperBar(), &PaperBar::setSyncText);
}

void ClassLink::openTeacherView() {
    // Does nothing for a student account.
    if (!account_.teacher) return;
    if (!teacherView_) {
        const QString caFile = ClassStore(paths_.userDataFolder).caFile(file_.code);
        teacherView_ = new TeacherView(
            classConnection(file_, caFile, account_.role(file_.code), account_.password),
            [this](const QStringList& ids) {
                // The teacher's own copy of the bank: the open bank, its chapters named by the tree.
                return bankQuestions(dm_.ADOConnection1, ids, chapterNames(tree_));
            },
            window_);
        teacherView_->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The view is made once per teacher account and reused. Each open raises it and reloads its
    // data.
    teacherView_->show();
    teacherView_->raise();
    teacherView_->reload();
}

} // namespace sj
