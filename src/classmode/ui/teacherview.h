// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher view: the class's scores by student and by paper over time ("成绩"), the students ("学生"),
// each chapter's accuracy ("章节") and the questions most of the class got wrong with their text ("试题"),
// read from the class server with the teacher's account. "刷新" reads them again.
#pragma once
#include "classmode/teacherreports.h"

#include <QMap>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace sj {

inline const QString kMsgReadingClass = QStringLiteral("正在读取班级成绩…");
QString msgClassRead(int gradings);            // "共 n 次批改"
QString msgClassNotRead(const QString& cause); // "班级成绩无法读取：" cause

class TeacherView : public QWidget {
    Q_OBJECT
public:
    // `teacher`: the connection keywords of the teacher's account; `questions`: the bank's answer for the
    // question ids the class answered (run on the window's thread).
    TeacherView(QMap<QString, QString> teacher,
                std::function<QHash<QString, QuestionInfo>(const QStringList&)> questions,
                QWidget* parent = nullptr);

    // "刷新": the tables read again; nothing while a read runs.
    void reload();
    bool loading() const { return loading_; }
    QTableWidget* table(int tab) const;
    QString statusText() const;

signals:
    void loaded();

private:
    void present(const TeacherReports& reports);

    QMap<QString, QString> teacher_;
    std::function<QHash<QString, QuestionInfo>(const QStringList&)> questions_;
    bool loading_ = false;
    QTabWidget* tabs_;
    QList<QTableWidget*> tables_;
    QLabel* status_;
    QPushButton* refresh_;
};

} // namespace sj
