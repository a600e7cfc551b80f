// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry of window test classes: each test file adds its class with GUITEST_CLASS.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace guitest {

inline std::vector<std::function<QObject*()>>& testClasses() {
    static std::vector<std::function<QObject*()>> list;
    return list;
}

struct Registrar {
    explicit Registrar(std::function<QObject*()> make) { testClasses().push_back(std::move(make)); }
};

} // namespace guitest

#define GUITEST_CLASS(Class) static guitest::Registrar registrar_##Class([] { return new Class; });
