// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entries of a ZIP container (.docx, .xlsx) read with QuaZip, with caps on what a file may unpack to.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace sj::authoring {

// Every file entry by its path in the container; nothing (error: why) when the file is no readable ZIP
// or unpacks past the caps (256 MiB in all).
std::optional<QHash<QString, QByteArray>> readZipEntries(const QString& path, QString* error);

} // namespace sj::authoring
