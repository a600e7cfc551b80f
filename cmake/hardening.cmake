# SPDX-License-Identifier: GPL-3.0-or-later
# The distribution's hardening flags, for every target of every build tree (the reader, the tool, the tests,
# the benchmarks, the sanitizer and fuzz builds): position-independent executables, stack protection, a
# read-only relocation table bound at start-up, and the checked variants of the C library's string and
# memory functions. The checked variants need optimisation, so they are left out of a Debug build, where
# the C library would only warn that they cannot work.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong
                    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro,-z,now)
