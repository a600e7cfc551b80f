#pragma once
// The bank's predefined paper: the first row of `sjtable` gives the paper its title, time limit, prompt,
// scoring and login modes and a string of option codes.
#include <QString>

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

struct PredefinedPaperSettings {
    bool present = false;          // the bank has a predefined paper
    QString caption;               // sjname: the main window's caption
    QString prompt;                // tsinfo: login window and password dialog
    bool percentage = false;       // isbfb "1": score as a percentage
    int answerMinutes = 0;         // kstime
    QString options;               // memo1
    QString options2;              // memo2
    int randomDrawCount = 0;       // "sjqt;" N "end;"
    bool savePassword = false;     // issavemm "1": the login window's save-password box, ticked
    bool anyName = false;          // islym "1": any name may log in
    bool hideGradedRanges = false; // iswj "1": the range list keeps only its first three items
    bool studentLogin = false;     // stuxx "1": student login at start-up

    int timeLimitSeconds() const { return answerMinutes * 60; }
    // "答题时间:" + kstime + "分钟" when there is a time limit, else empty.
    QString answerTimeCaption() const;
    bool clearAnswersOnClose() const { return hasOptionCode(options, kOptionClearAnswers); }
};

// Reads the first row of "select * from sjtable" on the bank connection. Without a row the result is not
// present. Statement failures throw SqlError.
PredefinedPaperSettings applyPredefinedPaper(Tdm1& dm);

} // namespace sj
