// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bank's predefined paper: the first row of `sjtable` gives the paper its title, time limit, prompt,
// scoring and login modes and a string of option codes.
#include <QString>
#include <optional>

namespace sj {

class Tdm1;

// Option codes of the paper's option string (plain substrings ending in ";").
inline const QString kOptionNoAssembly = QStringLiteral("nozj;");      // no effect here
inline const QString kOptionNumbers = QStringLiteral("stbh;");         // no effect on the page
inline const QString kOptionAnswerTime = QStringLiteral("dtsj;");      // the time panel is always shown
inline const QString kOptionNoAnswerList = QStringLiteral("dtlb;");    // no visible effect
inline const QString kOptionShowAnswers = QStringLiteral("ckda;");     // no visible effect
inline const QString kOptionClearAnswers = QStringLiteral("clearda;"); // clear the answers on close
inline const QString kOptionKeypad = QStringLiteral("nolitter;");      // second string; no effect here

// True when the option string holds the code.
bool hasOptionCode(const QString& options, const QString& code);
// The integer between "sjqt;" and the next "end;" after it; absent, malformed or not a number: 0.
int randomDrawCountOf(const QString& options);

// The first row of `sjtable`.
struct PredefinedPaper {
    int id = 0;
    QString name;              // sjname: the main window's caption
    QString prompt;            // tsinfo: login window and password dialog
    bool percentage = false;   // isbfb "1": score as a percentage
    int minutes = 0;           // kstime
    QString options;           // memo1
    QString options2;          // memo2
    int randomDrawCount = 0;   // "sjqt;" N "end;" of memo1
    bool savePassword = false; // issavemm "1": the login window's save-password box, ticked
    bool anyName = false;      // islym "1": any name may log in
    bool hideRanges = false;   // iswj "1": the range list keeps only its first three items
    bool studentLogin = false; // stuxx "1": student login at start-up

    int answerSeconds() const { return minutes * 60; }
    // "答题时间:" + kstime + "分钟" when there is a time limit, else empty (the caption panel stays hidden).
    QString answerTimeCaption() const;
    bool clearAnswersOnClose() const { return hasOptionCode(options, kOptionClearAnswers); }

    // The first row of "select * from sjtable" on the bank connection, in the table's own order; nullopt
    // when the table is empty. Statement failures throw SqlError.
    static std::optional<PredefinedPaper> readFirst(Tdm1& dm);
};

} // namespace sj
