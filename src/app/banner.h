// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bank's banner: a page carried in init row 'btse' whose companion folder may hold `btset` (the banner
// height on its first line), shown below the toolbar.
#include <QByteArray>
#include <QString>

namespace sj {

class Tdm1;

struct BannerSetup {
    bool visible = false; // a btset file was found
    int height = 85;      // pixels
    QString pagePath;     // the unpacked page to load (empty when the bank has no banner)
};

// Height from the content of btset: the number on the first line, at most 600; a first line that is not a
// number gives 85; an empty file gives 0.
int bannerHeight(const QByteArray& btsetContent);

// Unpacks init row 'btse' (hint bannerTarget, the work folder's "bttmp") and reads btset from the page's
// companion folder.
BannerSetup prepareBanner(Tdm1& dm, const QString& bannerTarget);

// What the banner view does when its page finished loading.
struct BannerComplete {
    bool hideScrollBars = false; // unless the URL is about:blank
    bool hidePanel = false;      // the page is an error page
};
// DocumentComplete rule: hide the panel when the body text contains "错误" or "无权查看该网页", unless its
// first line is one of the browser's own status texts ("HTTP 404", "HTTP 400", "脱机状态", "取消操作",
// "无法显示网页", "无法找到网页", "无法找到该页"). The loaded page file (pagePath) is always deleted.
BannerComplete bannerDocumentComplete(const QString& url, const QString& bodyText, const QString& pagePath);
bool bannerIsErrorPage(const QString& bodyText);

} // namespace sj
