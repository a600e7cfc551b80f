// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The saved-login and saved-password files the login window fills its boxes from: GBK text whose first two
// lines are the two entries (name and login number, or user and password).
#include <QString>
#include <optional>

namespace sj {

struct SavedLogin {
    QString first;
    QString second;
};

// The first two lines (missing lines empty, line ends CR LF or LF); nothing when the path is empty or the
// file cannot be read.
std::optional<SavedLogin> readSavedLogin(const QString& path);

} // namespace sj
