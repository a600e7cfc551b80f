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
    ~BannerPanel() override;
    // Shows the panel at the height with the page, or keeps it hidden.
    void showBanner(const BannerSetup& setup);
    // The banner's view; null until a banner was shown.
    WebView* view() const { return view_; }

private:
    WebView* ensureView();
    void documentComplete();
    void finishBanner(const BannerComplete& done);

    WebView* view_ = nullptr;
    QString pagePath_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace sj
