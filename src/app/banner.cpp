// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/banner.h"

#include "store/datamodule.h"
#include "base/gbk.h"
#include "store/packing.h"

#include <QFile>

namespace sj {

// Only the first line counts, with surrounding whitespace trimmed: "120\r\nrest" is cut at the
// '\n' to "120\r" and gives 120. A non-number such as "abc" gives 85, "900" is clamped to 600 and
// "-5" to 0. Empty content gives 0 without being parsed.
int bannerHeight(const QByteArray& btsetContent) {
    if (btsetContent.isEmpty()) return 0;
    QByteArray first = btsetContent;
    const qsizetype eol = first.indexOf('\n');
    if (eol >= 0) first.truncate(eol);
    bool ok = false;
    const int n = first.trimmed().toInt(&ok);
    if (!ok) return 85;
    return qBound(0, n, 600);
}

BannerSetup prepareBanner(Tdm1& dm, const QString& bannerTarget) {
    BannerSetup setup;
    // An empty path means the bank has no banner, and the default setup is returned: not visible,
    // height 85.
    setup.pagePath = dm.DBToDisk(QStringLiteral("select * from init where mark=?"), QStringLiteral("nl"),
                                 bannerTarget, {QStringLiteral("btse")});
    if (setup.pagePath.isEmpty()) return setup;
    // The companion folder is "<page>.files" or "<page>_files".
    QString btsetPath = pack::getnoextfile(setup.pagePath, 1) + QStringLiteral("/btset");
    // The "_files" folder is tried only when the ".files" folder has no btset.
    if (!QFile::exists(btsetPath))
        btsetPath = pack::getnoextfile(setup.pagePath, 0) + QStringLiteral("_files/btset");
    QFile btset(btsetPath);
    if (!btset.exists()) return setup;
    if (!btset.open(QIODevice::ReadOnly)) return setup;
    // Visible as soon as btset opens, so an empty btset shows the banner with height 0.
    setup.visible = true;
    setup.height = bannerHeight(btset.readAll());
    return setup;
}

bool bannerIsErrorPage(const QString& bodyText) {
    static const QStringList statusTexts = {QStringLiteral("HTTP 404"),     QStringLiteral("HTTP 400"),
                                            QStringLiteral("脱机状态"),     QStringLiteral("取消操作"),
                                            QStringLiteral("无法显示网页"), QStringLiteral("无法找到网页"),
                                            QStringLiteral("无法找到该页")};
    QString firstLine = bodyText.section(u'\n', 0, 0);
    firstLine = firstLine.trimmed();
    // The whole trimmed first line must equal a status text exactly; such a page keeps its panel
    // even if the body contains the error words.
    if (statusTexts.contains(firstLine)) return false;
    return bodyText.contains(QStringLiteral("错误")) || bodyText.contains(QStringLiteral("无权查看该网页"));
}

BannerComplete bannerDocumentComplete(const QString& url, const QString& bodyText, const QString& pagePath) {
    BannerComplete c;
    // Any URL other than exactly about:blank hides the scroll bars.
    c.hideScrollBars = url != u"about:blank";
    c.hidePanel = bannerIsErrorPage(bodyText);
    // The unpacked page is deleted once loaded; an empty path skips the removal.
    if (!pagePath.isEmpty()) QFile::remove(pagePath);
    return c;
}

} // namespace sj
