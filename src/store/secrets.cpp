// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/secrets.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <mutex>

// Kept outside namespace sj because Qt's Q_INIT_RESOURCE macro cannot be used inside a namespace.
static void initCoreResourcesImpl() {
    Q_INIT_RESOURCE(core);
}

namespace sj {

void initCoreResources() {
    // std::call_once registers the resources once, even when several threads call this at the same
    // time.
    static std::once_flag once;
    std::call_once(once, [] { initCoreResourcesImpl(); });
}

namespace {

// Reads the [passwords] section of an INI file into `s`; keys that are absent leave their field as is.
bool readSecretsFile(const QString& path, Secrets& s) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(f.readAll());
    bool inSection = false;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Section names match in any letter case, but keys below match case-sensitively; any
            // other section stops key reading until [passwords] appears again.
            inSection = line.compare(u"[passwords]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Splits at the first '=', so "bank=a=b" gives key "bank" and value "a=b"; a line starting
        // with '=' is skipped.
        if (!inSection || eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"bank")
            s.bank = value;
        else if (key == u"answers")
            s.answers = value;
        else if (key == u"statsFallback")
            s.statsFallback = value;
        else if (key == u"statsSuffix")
            s.statsSuffix = value;
        else if (key == u"answersSuffix")
            s.answersSuffix = value;
    }
    return true;
}

} // namespace

Secrets Secrets::load() {
    initCoreResources();
    Secrets s;
    // The built-in file is read first, so any key the override file holds replaces its value.
    readSecretsFile(QStringLiteral(":/config/secrets.ini"), s);
    QString override = qEnvironmentVariable("SHIJUAN_SECRETS");
    if (override.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        if (!dir.isEmpty()) override = dir + QStringLiteral("/secrets.ini");
    }
    // A missing override file leaves the built-in values in place.
    if (!override.isEmpty() && QFile::exists(override)) readSecretsFile(override, s);
    return s;
}

const Secrets& Secrets::get() {
    static const Secrets secrets = load();
    return secrets;
}

} // namespace sj
