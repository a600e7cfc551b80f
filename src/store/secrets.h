// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Built-in database passwords. They are read from settings, never written in code: the copy compiled into
// the core (:/config/secrets.ini) can be overridden per delivery by a file of the same form.
#include <QString>

namespace sj {

// Makes the core's compiled-in resources (secrets, pinyin list) reachable; safe to call more than once.
void initCoreResources();

struct Secrets {
    QString bank;          // every bank file
    QString answers;       // the answer database of a bank
    QString statsFallback; // a statistics database kept under the name ending in ".db1"
    QString statsSuffix;   // statistics password = bank id + this suffix
    QString answersSuffix; // what callers derive for the answer database (replaced by `answers`)

    // The statistics password of a bank.
    QString statsPassword(const QString& bankId) const { return bankId + statsSuffix; }
    QString answersDerived(const QString& bankId) const { return bankId + answersSuffix; }

    // Loaded once: the built-in file, then the file named by $SHIJUAN_SECRETS or, when that is not set,
    // <AppConfigLocation>/secrets.ini; keys present in the override replace the built-in ones.
    static const Secrets& get();
    // Reads the settings now (without caching); for tools and tests.
    static Secrets load();
};

} // namespace sj
