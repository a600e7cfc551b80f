// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sitelinks.h"

#include <QDir>
#include <QFileInfo>

namespace sj {

QString msgBadMainSite(const QString& address) {
    return QStringLiteral("主站网址无效，只能打开http或https网址：") + address;
}

// Surrounding blanks are dropped and the scheme is compared lower-cased, so "HTTPS" passes; an
// address without a host, or with any other scheme, is refused with the message.
QUrl webAddress(const QString& address, QString* message) {
    const QString text = address.trimmed();
    if (text.isEmpty()) {
        if (message) *message = kMsgNoMainSite;
        return {};
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        if (message) *message = msgBadMainSite(text);
        return {};
    }
    return url;
}

// The outer loop runs over names, so help.html in the data folder is preferred to help.pdf in the
// program folder. An empty program folder searches relative to the working folder; isFile rejects
// folders and follows links.
QString helpFile(const QString& programFolder) {
    const QString folder =
        programFolder.isEmpty() || programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    for (const char* name : {"help.html", "help.pdf", "testhelp.chm"})
        for (const char* sub : {"", "data/"}) {
            const QString path = folder + QLatin1String(sub) + QLatin1String(name);
            if (QFileInfo(path).isFile()) return QDir::cleanPath(path);
        }
    return {};
}

} // namespace sj
