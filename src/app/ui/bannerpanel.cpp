// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/bannerpanel.h"

#include "base/ui/webview.h"

#include <QVBoxLayout>

namespace sj {

BannerPanel::BannerPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BannerPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(kDefaultHeight);
    hide();
}

// Most banks have no banner: the view (a web engine page, costly at start-up) is made when one is shown.
WebView* BannerPanel::ensureView() {
    if (view_) return view_;
    view_ = new WebView(this);
    view_->setObjectName(QStringLiteral("WebBrowser2"));
    layout()->addWidget(view_);
    view_->onLoaded = [this](bool) { documentComplete(); };
    return view_;
}

void BannerPanel::showBanner(const BannerSetup& setup) {
    if (!setup.visible || setup.pagePath.isEmpty()) {
        hide();
        return;
    }
    pagePath_ = setup.pagePath;
    pageLoadAsked_ = false;
    setFixedHeight(setup.height);
    show();
}

void BannerPanel::loadPage() {
    if (pagePath_.isEmpty() || pageLoadAsked_) return;
    pageLoadAsked_ = true;
    ensureView()->navigate(pagePath_);
}

void BannerPanel::documentComplete() {
    // The rules read the page's text, which the page gives later; a banner replaced meanwhile drops it.
    view_->readBodyText([this](const QString& body) {
        finishBanner(bannerDocumentComplete(view_->url().toString(), body, pagePath_));
    });
}

void BannerPanel::finishBanner(const BannerComplete& done) {
    QString script = QStringLiteral("if(document.body){document.body.style.borderStyle='none';");
    if (done.hideScrollBars)
        script +=
            QStringLiteral("document.body.style.overflowX='hidden';document.body.style.overflowY='hidden';"
                           "document.documentElement.style.overflow='hidden';");
    script += QLatin1Char('}');
    view_->runScript(script);
    if (done.hidePanel) hide();
}

} // namespace sj
