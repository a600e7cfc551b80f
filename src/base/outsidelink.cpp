// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/outsidelink.h"

#include "base/errorlog.h"
#include "base/prompter.h"

#include <QDir>
#include <QFileInfo>

namespace sj {

QString msgCannotOpenAddress(const QString& address) {
    return QStringLiteral("无法打开网址，请复制后在浏览器中打开：\n") + address;
}

// Each refusal goes through `refuse`, which fills *why when given and yields false, so every check
// is one return.
bool mayOpenOutside(const QUrl& url, const QString& helpFile, QString* why) {
    const auto refuse = [&](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!url.isValid()) return refuse(QStringLiteral("not a valid address"));
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty()) return refuse(QStringLiteral("a web address without a host"));
        return true;
    }
    // The help file is the one local file that opens outside, and only that file itself.
    if (!helpFile.isEmpty() && url.isLocalFile() && url.host().isEmpty() &&
        QDir::cleanPath(url.toLocalFile()) == QDir::cleanPath(helpFile) && QFileInfo(helpFile).isFile() &&
        !QFileInfo(helpFile).isSymLink())
        return true;
    return refuse(QStringLiteral("the scheme \"%1\" does not leave the reader").arg(scheme));
}

bool openOutside(const QUrl& url, const std::function<bool(const QUrl&)>& desktop, Prompter* prompter,
                 const QString& helpFile) {
    QString why;
    // Local files are logged and shown as paths, other addresses in full; the log keeps at most
    // 500 characters, the prompter gets the whole address.
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (!mayOpenOutside(url, helpFile, &why)) {
        saveerror(QStringLiteral("link refused: ") + address.left(500) + QStringLiteral(" (") + why + u')');
        return false;
    }
    // An empty `desktop` counts as a desktop that could not open the address: logged and, with a
    // prompter, shown.
    if (desktop && desktop(url)) return true;
    saveerror(QStringLiteral("the desktop did not open ") + address.left(500));
    if (prompter) prompter->message(msgCannotOpenAddress(address));
    return false;
}

} // namespace sj
