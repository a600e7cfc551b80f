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

BannerPanel::~BannerPanel() {
    // A script answer still on its way finds the panel gone (the engine answers pending scripts while it
    // tears the page down, after this body has run).
    *alive_ = false;
}

void BannerPanel::documentComplete() {
    // The page's text is asked for and the panel waits for nothing: the answer comes back through the event
    // loop (a wait inside the load's own signal would stall the engine until its time limit).
    const QString url = view_->url().toString();
    const QString pagePath = pagePath_;
    view_->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                 [this, alive = alive_, url, pagePath](const QVariant& text) {
                                     if (!*alive) return;
                                     finishBanner(bannerDocumentComplete(url, text.toString(), pagePath));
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
