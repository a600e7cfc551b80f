// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/siteandhelp.h"

#include "app/sitelinks.h"
#include "base/outsidelink.h"
#include "base/prompter.h"

#include <QDesktopServices>

namespace sj {

// By default `open` hands the URL to the desktop's handler. The timer is single-shot at
// kAnnouncementDelayMs (2000 ms), so each arm gives one timeout.
SiteAndHelp::SiteAndHelp(Prompter& prompter, QObject* parent)
    : QObject(parent), open([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      prompter_(prompter) {
    announcement_.setObjectName(QStringLiteral("AnnouncementTimer"));
    announcement_.setSingleShot(true);
    announcement_.setInterval(kAnnouncementDelayMs);
}

bool SiteAndHelp::openMainSite(const QString& address) {
    QString message;
    const QUrl url = webAddress(address, &message);
    // An invalid URL means webAddress explained why in `message`; that text is shown and nothing
    // is opened.
    if (!url.isValid()) {
        prompter_.message(message);
        return false;
    }
    return openOutside(url, open, &prompter_);
}

bool SiteAndHelp::openHelp(const QString& programFolder) {
    const QString file = helpFile(programFolder);
    if (file.isEmpty()) return false;
    return openOutside(QUrl::fromLocalFile(file), open, &prompter_, file);
}

void SiteAndHelp::armAnnouncement(const QString& address) {
    // A whitespace-only address does not arm; arming again while running restarts the 2000 ms
    // countdown.
    if (!address.trimmed().isEmpty()) announcement_.start();
}

} // namespace sj
