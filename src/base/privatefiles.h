// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files and folders that belong to the user alone: the user's data folder and the reader's work folders.
// Nothing here follows a link or touches a folder or file that another user owns: such a thing is refused
// (with the cause in *error) and left as it is.
#include <QString>

namespace sj {

// Makes sure `folder` is a real folder (not a link) of the user, private to them (0700; an own folder with
// wider rights is narrowed). Missing parents are created as usual; the folder itself is created 0700. False
// with the cause when it is a link, not a folder, or not the user's own.
bool ensurePrivateFolder(const QString& folder, QString* error = nullptr);

// Makes sure `folder` is a real folder (not a link) of the user, creating it (and, through the same rule,
// each missing folder between `base` and it) when missing; its rights are left as they are. `base` (empty:
// none) is taken as it is. False with the cause when it, or a folder between, is a link, not a folder, or
// not the user's own.
bool ensureOwnFolder(const QString& folder, const QString& base = {}, QString* error = nullptr);

// True when nothing is at `path`, or a regular file of the user (never a link) is. False with the cause
// otherwise.
bool isOwnFileOrMissing(const QString& path, QString* error = nullptr);

// Removes `folder` and everything in it without following links: a link inside is removed itself, never
// what it points to; a link (or anything not the user's own folder) at `folder` itself is left alone and
// refused. True when the folder is gone afterwards (also when it did not exist).
bool removeFolderTree(const QString& folder, QString* error = nullptr);

// Moves a regular file of the user (never a link; any other file is refused and left alone) to `target`,
// written as a new private file (0600) through a temporary file and a rename, then removes the source.
// An existing target is kept and the source stays (nothing is lost). False with the cause when nothing moved.
bool moveOwnFile(const QString& source, const QString& target, QString* error = nullptr);

} // namespace sj
