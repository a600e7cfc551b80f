// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opens an address outside the reader, in the system's browser or the program associated with it. Pages
// never leave the reader's views for a link; the window layer opens it through this, tests record it.
#include <QUrl>

namespace sj {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual void openLink(const QUrl& url) = 0;
};

} // namespace sj
