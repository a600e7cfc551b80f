// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The content page (Panel29): the outline view WebBrowser1 that shows the page of a data node, with the
// page's two editing toolbars, which stay hidden in a paper bank.
#include "browse/outline.h"

#include <QWidget>
#include <memory>

namespace sj {

class Tdm1;
class WebView;

class ContentPage : public QWidget {
    Q_OBJECT
public:
    ContentPage(Tdm1& dm, QWidget* parent = nullptr);
    ~ContentPage() override;

    // showhtml for the data node (the caller brings the page to the front).
    void showNode(const QString& workFolder, const QString& nodeKey, const NodeRecord* current);
    // The content view; made on first use (a web engine page is costly at start-up, and many users never
    // open the outline).
    WebView* view();
    OutlinePages& pages();
    // A page is loading in the content view.
    bool isLoading() const;

signals:
    // The content view finished loading a page.
    void pageLoaded();

private:
    Tdm1& dm_;
    WebView* view_ = nullptr;
    std::unique_ptr<OutlinePages> pages_;
};

} // namespace sj
