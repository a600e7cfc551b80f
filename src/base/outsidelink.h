// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule for what leaves the reader for the desktop: web addresses (http and https, with a host) and
// the bank's own help file. Every link a page, a bank or a dialog holds goes through here; anything else
// (file:, smb:, mailto:, data:, any scheme the desktop knows) is refused and logged.
#include <QString>
#include <QUrl>
#include <functional>

namespace sj {

class Prompter;

// "无法打开网址，请复制后在浏览器中打开：" + line break + the address
QString msgCannotOpenAddress(const QString& address);

// True when `url` may go to the desktop: an http or https address with a host, or the local file
// `helpFile` itself (when given). *why gets the reason of a refusal.
bool mayOpenOutside(const QUrl& url, const QString& helpFile = {}, QString* why = nullptr);

// Opens `url` with `desktop` (the desktop's default program) when mayOpenOutside allows it; a refusal is
// logged (saveerror) and nothing opens. When the desktop cannot open an allowed web address (no browser),
// the prompter says so with the address to copy. True when the desktop took it.
bool openOutside(const QUrl& url, const std::function<bool(const QUrl&)>& desktop, Prompter* prompter,
                 const QString& helpFile = {});

} // namespace sj
