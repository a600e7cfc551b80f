// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/banksettings.h"

#include "base/inifile.h"

namespace sj {

// Each key falls back to the struct's own default, so a missing file or key keeps it. The lambda
// puts the arguments into readinifile's order of section, default and key.
BankSettings BankSettings::read(const QString& iniPath, const QString& bankId) {
    BankSettings s;
    const auto get = [&](const QString& section, const QString& key, const QString& def) {
        return readinifile(iniPath, section, def, key);
    };
    const QString info = QStringLiteral("softinfo");
    s.errorReportUrl = get(QStringLiteral("softpz"), QStringLiteral("geterror"), s.errorReportUrl);
    s.printButton = get(info, QStringLiteral("print"), QStringLiteral("0")) == u"1";
    s.hideBankAndOutline = get(info, QStringLiteral("tkdgml"), QStringLiteral("0")) == u"1";
    // Unlike the other switches, which turn on only at exactly "1", this one is on for any value
    // other than "0".
    s.hideAnswerLinks = get(info, QStringLiteral("showda"), QStringLiteral("0")) != u"0";
    s.numberQuestions = get(info, QStringLiteral("showhao"), QStringLiteral("0")) == u"1";
    ContactLines& c = s.contacts;
    c.mainWeb = get(info, QStringLiteral("mainweb"), c.mainWeb);
    c.tel = get(info, QStringLiteral("tel"), c.tel);
    c.qq = get(info, QStringLiteral("qq"), c.qq);
    c.qqLink = get(info, QStringLiteral("qqlink"), c.qqLink);
    c.wwLink = get(info, QStringLiteral("wwlink"), c.wwLink);
    c.email = get(info, QStringLiteral("email"), c.email);
    // The bank id is used as the key in section [mainweb]. Without an id nothing is read and the
    // address stays empty.
    if (!bankId.isEmpty()) s.announcementUrl = get(QStringLiteral("mainweb"), bankId, QString());
    return s;
}

// The four [Window] keys each fall back to the struct's default when missing.
LayoutSettings LayoutSettings::read(const QString& iniPath) {
    LayoutSettings s;
    const QString w = QStringLiteral("Window");
    s.fontName = readinifile(iniPath, w, s.fontName, QStringLiteral("Fontname"));
    s.fontSize = readinifile(iniPath, w, s.fontSize, QStringLiteral("Fontsize"));
    s.fontColor = readinifile(iniPath, w, s.fontColor, QStringLiteral("Fontcolor"));
    s.backgroundColor = readinifile(iniPath, w, s.backgroundColor, QStringLiteral("bkcolor"));
    return s;
}

} // namespace sj
