// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An I/O-error shim in the database engine's file layer, for fault sweeps: a VFS that wraps the default one,
// becomes the default, and makes the Nth file operation on files under a chosen folder fail (opens,
// deletes, reads, writes, truncations, syncs and size queries count; locks do not). A transient fault fails
// that one call; a persistent fault fails it and every later one, like a disk that went away.
#include <QString>

namespace sjtest::faults {

enum class Mode { Transient, Persistent };

// Registers the shim as the default VFS (once); files of the bank VFS are not affected.
void install();
// Counts operations on files whose path starts with `folder`; failAt 0 only counts.
void arm(const QString& folder, long failAt, Mode mode = Mode::Transient);
void disarm();
// Operations counted since arm().
long operations();
// True when a call was made to fail since arm().
bool injected();

} // namespace sjtest::faults
