// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Benchmark banks, generated once and kept next to the benchmark programs (build/bench/<name>/), rebuilt
// only when their source text changes.
#include "bank/bankbuilder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cstdio>

namespace benchbank {

// The bank folder (it holds data/kydata.gdb) for `source`, built on first use; `files` are written into the
// folder first (name relative to it, UTF-8 text), for the source to name.
inline QString cached(const QString& name, const QString& source, const QMap<QString, QString>& files = {}) {
    const QString folder = QCoreApplication::applicationDirPath() + u'/' + name;
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray::number(sj::authoring::kBuildRevision) + '\n' + source.toUtf8());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        h.addData((it.key() + u'\n' + it.value()).toUtf8());
    const QByteArray hash = h.result().toHex();
    const QString bank = folder + QStringLiteral("/data/kydata.gdb");
    QFile stamp(folder + QStringLiteral("/source.sha1"));
    if (QFile::exists(bank) && stamp.open(QIODevice::ReadOnly) && stamp.readAll() == hash) return folder;
    stamp.close();
    std::fprintf(stderr, "building the bench bank %s...\n", qPrintable(name));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/data"));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile f(folder + u'/' + it.key());
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value().toUtf8()) < 0)
            qFatal("cannot write a bank file");
    }
    // The builder packs every content through a scratch file; on a disk that discards every freed block
    // that alone takes minutes for the large banks, so the scratch goes to memory where there is such a
    // place.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) qputenv("TMPDIR", "/dev/shm");
    sj::authoring::buildBankFromText(source, folder, bank);
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
    if (stamp.open(QIODevice::WriteOnly)) stamp.write(hash);
    return folder;
}

// 10,000 chapters (100 subjects of 99 chapters) and 50,000 true-or-false questions: the start-up figures
// and the range draw share it.
inline QString largeBank() {
    constexpr int kSubjects = 100;
    constexpr int kChaptersPerSubject = 99;
    constexpr int kQuestions = 50000;
    QString y;
    y.reserve(12 * 1024 * 1024);
    y += QStringLiteral("bank:\n  id: SJBENCH01\n  tree_width: 240\ntree:\n");
    for (int s = 0; s < kSubjects; ++s) {
        y += QStringLiteral("  - text: 科目%1\n    key: s%1\n    children:\n").arg(s);
        for (int c = 0; c < kChaptersPerSubject; ++c)
            y += QStringLiteral("      - {text: 第%1章 练习, key: s%2c%1}\n").arg(c).arg(s);
    }
    y += QStringLiteral("questions:\n");
    const int leaves = kSubjects * kChaptersPerSubject;
    for (int q = 0; q < kQuestions; ++q) {
        const int leaf = q % leaves;
        y += QStringLiteral(
                 "  - {chapter: s%1c%2, kind: 判断, number: \"%3\", question: 第%3题 下列说法是否正确, "
                 "answer: 对}\n")
                 .arg(leaf / kChaptersPerSubject)
                 .arg(leaf % kChaptersPerSubject)
                 .arg(q + 1, 6, 10, QLatin1Char('0'));
    }
    return cached(QStringLiteral("startup-bank"), y);
}

// Questions of every kind with text question, answer and explanation contents, one in 50 compound with
// two sub-questions, all in one chapter.
inline QString paperBankSource(int count) {
    constexpr int kCompoundEvery = 50;
    static const char* kinds[] = {"单选", "多选", "判断", "填空", "简答"};
    QString y = QStringLiteral("bank: {id: PAPERBENCH}\ntree:\n  - {text: 第一章, key: ch1}\nquestions:\n");
    const QString stem =
        QStringLiteral("下列关于细胞结构与功能的叙述中，正确的是哪一项？请说明理由并写出推导过程。");
    for (int i = 1; i <= count; ++i) {
        if (i % kCompoundEvery == 0) {
            y += QStringLiteral("  - {chapter: ch1, kind: 其它, type: 问答题, question: \"阅读材料%1：%2\", "
                                "subquestions: [{kind: 单选, question: \"子题一%2\", answer: A}, "
                                "{kind: 填空, question: \"子题二%2\", answer: 二}]}\n")
                     .arg(i)
                     .arg(stem);
            continue;
        }
        const QString kind = QString::fromUtf8(kinds[i % 5]);
        const QString answer = kind == QStringLiteral("判断")   ? QStringLiteral("对")
                               : kind == QStringLiteral("多选") ? QStringLiteral("AC")
                                                                : QStringLiteral("B");
        y += QStringLiteral("  - {chapter: ch1, kind: %1, question: \"%2 %3\\n\\nA. 甲 B. 乙 C. 丙 D. 丁\", "
                            "answer: %4, explanation: \"解析%2：%3\"}\n")
                 .arg(kind)
                 .arg(i)
                 .arg(stem)
                 .arg(answer);
    }
    y += QStringLiteral("types:\n  - {name: 单项选择题, kind: 单选}\n  - {name: 多项选择题, kind: 多选}\n"
                        "  - {name: 判断题, kind: 判断}\n  - {name: 填空题, kind: 填空}\n"
                        "  - {name: 简答题, kind: 简答}\n  - {name: 问答题, kind: 其它}\n");
    return y;
}

// The largest paper: 19,230 main questions, 19,998 rows. The bank carries a paper whose default condition
// takes every question, so that the reader opens with the whole bank as its first paper.
constexpr int kLargePaperQuestions = 19230;
inline QString largePaperBank() {
    const QString settings = QStringLiteral("[softzj]\ncount=2\nComboBox4=0\nRadioButton=RadioButton22\n"
                                            "01=\n11=\n21=%1\n")
                                 .arg(kLargePaperQuestions + 1000);
    return cached(QStringLiteral("paper-bank-20k"),
                  paperBankSource(kLargePaperQuestions) +
                      QStringLiteral("paper: {name: 大卷}\nsettings: softpz.ini\n"),
                  {{QStringLiteral("softpz.ini"), settings}});
}

} // namespace benchbank
