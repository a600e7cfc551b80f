// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main-site address and the help file of the toolbar's "主站" and "帮助" buttons. An address from a bank
// is outside input: only http and https addresses with a host are opened.
#include <QString>
#include <QUrl>

namespace sj {

inline const QString kMsgNoMainSite = QStringLiteral("没有设置主站网址");
// "主站网址无效，只能打开http或https网址：" + the address
QString msgBadMainSite(const QString& address);

// The address as a web address to open; on refusal an invalid address and the message in *message.
QUrl webAddress(const QString& address, QString* message);

// Help files the desktop can open, in the order tried: help.html, help.pdf, then the compiled help file
// testhelp.chm, each in the program folder and then in its data folder.
// The first that exists, or the empty text.
QString helpFile(const QString& programFolder);

} // namespace sj
