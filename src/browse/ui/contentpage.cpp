// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/ui/contentpage.h"

#include "base/ui/webview.h"

#include <QVBoxLayout>

namespace sj {

ContentPage::ContentPage(Tdm1& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
    setObjectName(QStringLiteral("Panel29"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The editing toolbars of an editing bank; a paper bank never shows them.
    for (const char* name : {"ToolBar1", "ToolBar2"}) {
        auto* bar = new QWidget(this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->hide();
        layout->addWidget(bar);
    }
}

ContentPage::~ContentPage() {
    if (view_) view_->onLoaded = nullptr;
}

WebView* ContentPage::view() {
    if (view_) return view_;
    view_ = new WebView(this);
    view_->setObjectName(QStringLiteral("WebBrowser1"));
    static_cast<QVBoxLayout*>(layout())->addWidget(view_, 1);
    pages_ = std::make_unique<OutlinePages>(dm_, *view_);
    // The loaded page file goes once the view has it; its pictures stay in the work folder.
    view_->onLoaded = [this](bool) {
        pages_->documentComplete();
        emit pageLoaded();
    };
    return view_;
}

bool ContentPage::isLoading() const {
    return view_ && view_->isLoading();
}

OutlinePages& ContentPage::pages() {
    view();
    return *pages_;
}

void ContentPage::showNode(const QString& workFolder, const QString& nodeKey, const NodeRecord* current) {
    pages().showhtml(workFolder, nodeKey, current);
}

} // namespace sj
