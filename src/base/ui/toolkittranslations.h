// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolkit's own texts (standard buttons such as OK, Yes and No, its dialogs and its messages) in
// Chinese, from the translations the distribution installs with the toolkit.
class QCoreApplication;

namespace sj {

// Installs the Chinese translations of the toolkit on the application; false when they are not installed.
bool loadToolkitTranslations(QCoreApplication& app);

} // namespace sj
