// SPDX-License-Identifier: GPL-3.0-or-later
// Class mode in the reader's window: "加入班级…" (the class file, then the account dialog), the class of the
// bank found at start (its account asked once), the student's session attached to grading with its status
// beside the clock, and the teacher view for the class's teacher. Without a class nothing of it runs.
#pragma once
#include "classmode/classfile.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QAction;
class QWidget;

namespace sj {

class ChapterTree;
class ClassAccountDialog;
class ClassSession;
class PaperController;
class Prompter;
class Tdm1;
class TeacherView;
struct RunPaths;

class ClassLink : public QObject {
    Q_OBJECT
public:
    ClassLink(Tdm1& dm, RunPaths& paths, Prompter& prompter, PaperController& paper, ChapterTree& tree,
              QWidget* window);
    ~ClassLink() override;

    // "加入班级…" and "班级情况" (shown once the teacher signed in), for the window's menus.
    QAction* joinAction() const { return join_; }
    QAction* teacherAction() const { return teacherAction_; }

    // The bank is open: its class, when it has one, starts (the account asked when none is kept).
    void start(const QString& bankId);
    // "加入班级…": the class file chosen, then the account.
    void join();
    void openTeacherView();

    ClassSession* session() const { return session_.get(); }
    ClassAccountDialog* accountDialog() const;
    TeacherView* teacherView() const;

private:
    void askAccount(const ClassFile& file);
    void begin(const ClassFile& file, const ClassAccount& account);

    Tdm1& dm_;
    RunPaths& paths_;
    Prompter& prompter_;
    PaperController& paper_;
    ChapterTree& tree_;
    QWidget* window_;
    QString bankId_;
    QAction* join_;
    QAction* teacherAction_;
    std::unique_ptr<ClassSession> session_;
    QPointer<ClassAccountDialog> dialog_;
    QPointer<TeacherView> teacherView_;
    ClassFile file_;
    ClassAccount account_;
};

} // namespace sj
