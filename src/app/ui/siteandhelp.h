// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolbar's "主站" and "帮助" and the announcement timer of the start-up. Addresses and files are opened
// with the desktop's default program through `open`, which tests replace to record.
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace sj {

class Prompter;

class SiteAndHelp : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnnouncementDelayMs = 2000;

    SiteAndHelp(Prompter& prompter, QObject* parent = nullptr);

    // Opens the bank's main-site address; an empty address or one that is not http or https gets a message.
    bool openMainSite(const QString& address);
    // Opens the first help file of the program folder; false when there is none.
    bool openHelp(const QString& programFolder);
    // Arms the announcement timer when the address is not empty. What an announcement shows is open; the
    // timer only runs out.
    void armAnnouncement(const QString& address);
    QTimer& announcementTimer() { return announcement_; }

    // QDesktopServices::openUrl unless replaced.
    std::function<bool(const QUrl&)> open;

private:
    Prompter& prompter_;
    QTimer announcement_;
};

} // namespace sj
