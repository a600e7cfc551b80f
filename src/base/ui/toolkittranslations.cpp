// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/toolkittranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace sj {

bool loadToolkitTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    // "qt_zh_CN" gathers the translations of the toolkit's modules (qtbase_zh_CN and the others).
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace sj
