// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/predefinedpaper.h"

#include "store/datamodule.h"

namespace sj {

// Plain substring search with no token boundary: the code "ckda;" also matches inside "xckda;",
// and an empty code matches any string.
bool hasOptionCode(const QString& options, const QString& code) {
    return options.contains(code);
}

int randomDrawCountOf(const QString& options) {
    static const QString start = QStringLiteral("sjqt;");
    static const QString end = QStringLiteral("end;");
    // Only the first "sjqt;" counts, and the end marker is searched for after it. For example,
    // "nozj;sjqt; 15 end;" gives " 15 ", which is trimmed to 15, while "sjqt;abcend;" or
    // "sjqt;-3end;" gives 0.
    const qsizetype s = options.indexOf(start);
    if (s < 0) return 0;
    const qsizetype from = s + start.size();
    const qsizetype e = options.indexOf(end, from);
    if (e < 0) return 0;
    bool ok = false;
    const int n = options.mid(from, e - from).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QString PredefinedPaper::answerTimeCaption() const {
    if (minutes <= 0) return {};
    return QStringLiteral("答题时间:") + QString::number(minutes) + QStringLiteral("分钟");
}

std::optional<PredefinedPaper> PredefinedPaper::readFirst(Tdm1& dm) {
    ResultSet r = dm.ADOConnection1.query(QStringLiteral("select * from sjtable order by rowid limit 1"));
    if (r.isEmpty()) return std::nullopt;
    r.first();
    // Text fields without their padding; a column the bank lacks reads as empty.
    const auto text = [&](const char* field) {
        const QString name = QString::fromLatin1(field);
        return r.hasField(name) ? Tdm1::getqueryvalue(r, name, 1) : QString();
    };
    // A flag is set only by the exact text "1"; empty, "0" or any other text reads as false.
    const auto flag = [&](const char* field) { return text(field) == u"1"; };
    PredefinedPaper p;
    p.id = text("id").toInt();
    p.name = text("sjname");
    p.prompt = text("tsinfo");
    p.percentage = flag("isbfb");
    p.minutes = text("kstime").toInt();
    // The two option strings are read whole with asString rather than through the text helper, and
    // a missing column gives an empty string.
    p.options = r.hasField(QStringLiteral("memo1")) ? r.asString(QStringLiteral("memo1")) : QString();
    p.options2 = r.hasField(QStringLiteral("memo2")) ? r.asString(QStringLiteral("memo2")) : QString();
    // The draw count comes from memo1 alone; memo2 is not searched.
    p.randomDrawCount = randomDrawCountOf(p.options);
    p.savePassword = flag("issavemm");
    p.anyName = flag("islym");
    p.hideRanges = flag("iswj");
    p.studentLogin = flag("stuxx");
    return p;
}

} // namespace sj
