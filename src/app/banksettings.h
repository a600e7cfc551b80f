// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings that take effect at start-up: the bank's own softpz.ini, the layout file pzini.ini and the
// maker's addresses used as defaults and in messages.
#include "assembly/passwordgate.h"

#include <QString>

namespace sj {

// The maker's addresses, in one place.
namespace maker {
inline const QString kSite = QStringLiteral("https://www.shijuan.example/");
inline const QString kErrorReportPage = QStringLiteral("https://www.shijuan.example/error");
inline const QString kContactPage = QStringLiteral("https://www.shijuan.example/contact");
inline const QString kContactEmail = QStringLiteral("support@shijuan.example");
} // namespace maker

// Keys of the bank's softpz.ini that take effect at start-up (missing file or key: the default).
struct BankSettings {
    QString errorReportUrl = maker::kErrorReportPage; // [softpz] geterror
    bool printButton = false;                         // [softinfo] print == "1"
    bool hideBankAndOutline = false;                  // [softinfo] tkdgml == "1"
    bool hideAnswerLinks = false;                     // [softinfo] showda != "0"
    bool numberQuestions = false;                     // [softinfo] showhao == "1"
    // [softinfo] tel, qq, qqlink, wwlink, email, mainweb: the contact lines of the password dialog.
    ContactLines contacts{
        QStringLiteral("88888888"), QStringLiteral("88888888"), maker::kSite, maker::kSite, {}, maker::kSite};
    QString announcementUrl; // [mainweb] <bank id>; not empty: the announcement timer starts

    // Reads the file (a missing file gives every default).
    static BankSettings read(const QString& iniPath, const QString& bankId);
};

// [Window] keys of pzini.ini: the user's font and background colour for papers.
struct LayoutSettings {
    QString fontName;
    QString fontSize = QStringLiteral("11");
    QString fontColor = QStringLiteral("0");
    QString backgroundColor = QStringLiteral("0");

    static LayoutSettings read(const QString& iniPath);
};

} // namespace sj
