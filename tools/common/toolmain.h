// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame the command-line tools share: their output, "--help" and "--version", and a failure reported as
// one line "NAME: cause" with exit status 1.
#include "base/version.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <functional>

namespace sj::tool {

inline void out(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

inline void err(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
}

// Runs `command` on the arguments after the program's name. "--help" prints `usage` on standard output;
// no arguments print it on standard error with status 2.
inline int runTool(const char* name, const char* usage, const QStringList& args,
                   const std::function<int(const QStringList&)>& command) {
    if (args.isEmpty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (args[0] == QLatin1String("--help")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args[0] == QLatin1String("--version")) {
        out(QStringLiteral("%1 %2\n").arg(QLatin1String(name), kProgramVersion));
        return 0;
    }
    try {
        return command(args);
    } catch (const std::exception& e) {
        err(QStringLiteral("%1: %2\n").arg(QLatin1String(name), QString::fromUtf8(e.what())));
        return 1;
    }
}

} // namespace sj::tool
