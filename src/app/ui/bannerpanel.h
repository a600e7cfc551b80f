// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The banner below the toolbar: the bank's banner page in WebBrowser2, hidden unless the bank carries a
// height for it.
#include "app/banner.h"

#include <QWidget>
#include <memory>

namespace sj {

class WebView;

class BannerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 85;

    explicit BannerPanel(QWidget* parent = nullptr);
    // Shows the panel at the banner's height, or keeps it hidden; the page comes with loadPage().
    void showBanner(const BannerSetup& setup);
    // Loads the page of the banner shown last (once); nothing without one. The view is made here.
    void loadPage();
    // The banner's view; null until a banner's page was loaded.
    WebView* view() const { return view_; }

private:
    WebView* ensureView();
    void documentComplete();
    void finishBanner(const BannerComplete& done);

    WebView* view_ = nullptr;
    QString pagePath_;
    bool pageLoadAsked_ = false;
};

} // namespace sj
