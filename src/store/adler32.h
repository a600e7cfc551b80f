// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adler-32 (RFC 1950), the check value of zlib streams, with a vector path where the processor has one.
#include <QtGlobal>

namespace sj::pack {

// Continues `adler` (1 for a new stream) over `size` bytes.
quint32 adler32(quint32 adler, const char* data, qsizetype size);

} // namespace sj::pack
