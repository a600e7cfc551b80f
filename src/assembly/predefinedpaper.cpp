#include "assembly/predefinedpaper.h"

#include "store/datamodule.h"

namespace sj {

bool hasOptionCode(const QString& options, const QString& code) {
    return options.contains(code);
}

int randomDrawCountOf(const QString& options) {
    static const QString start = QStringLiteral("sjqt;");
    static const QString end = QStringLiteral("end;");
    const qsizetype s = options.indexOf(start);
    if (s < 0) return 0;
    const qsizetype from = s + start.size();
    const qsizetype e = options.indexOf(end, from);
    if (e < 0) return 0;
    bool ok = false;
    const int n = options.mid(from, e - from).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QString PredefinedPaperSettings::answerTimeCaption() const {
    if (answerMinutes <= 0) return {};
    return QStringLiteral("答题时间:") + QString::number(answerMinutes) + QStringLiteral("分钟");
}

PredefinedPaperSettings applyPredefinedPaper(Tdm1& dm) {
    PredefinedPaperSettings p;
    if (dm.selectSql(QStringLiteral("select * from sjtable order by rowid")) == 0) return p;
    const ResultSet& r = dm.selectSql1;
    auto flag = [&](const char* field) {
        return Tdm1::getqueryvalue(r, QString::fromLatin1(field), 1) == QStringLiteral("1");
    };
    p.present = true;
    p.caption = Tdm1::getqueryvalue(r, QStringLiteral("sjname"), 1);
    p.prompt = Tdm1::getqueryvalue(r, QStringLiteral("tsinfo"), 1);
    p.percentage = flag("isbfb");
    p.answerMinutes = int(r.asInt(QStringLiteral("kstime")));
    p.options = r.asString(QStringLiteral("memo1"));
    p.options2 = r.asString(QStringLiteral("memo2"));
    p.randomDrawCount = randomDrawCountOf(p.options);
    p.savePassword = flag("issavemm");
    p.anyName = flag("islym");
    p.hideGradedRanges = flag("iswj");
    p.studentLogin = flag("stuxx");
    dm.selectSql1.close();
    return p;
}

} // namespace sj
