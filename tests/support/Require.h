#pragma once
// Tests that need a real outside component (a program, a Python module, a kernel feature).
// Locally a missing component skips the test and names it; under CI=true the test fails with
// that name instead, so a package missing from scripts/setup.sh cannot hide a test.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace TestEnv {
// True when the run is a CI run (CI=true, as .ci/run is started).
bool InCi();
// An executable on PATH or in /usr/sbin, /sbin.
bool HaveProgram(const QString& name);
// A module that /usr/bin/python3 can import.
bool HavePythonModule(const QString& module);
}

// Skips (locally) or fails (in CI) the current test when `available` is false. Use in a test
// body or in SetUp.
#define ORV_REQUIRE_COMPONENT(component, available)                                             \
    do {                                                                                         \
        if (!(available)) {                                                                      \
            if (::TestEnv::InCi())                                                               \
                GTEST_FAIL() << "required component is missing: " << (component);               \
            else                                                                                 \
                GTEST_SKIP() << "required component is missing: " << (component);               \
        }                                                                                        \
    } while (0)

// The same where the test has found the component missing (or unusable) itself.
#define ORV_MISSING_COMPONENT(component) ORV_REQUIRE_COMPONENT(component, false)

// The same for a program found by name.
#define ORV_REQUIRE_PROGRAM(name) ORV_REQUIRE_COMPONENT(name, ::TestEnv::HaveProgram(QString::fromUtf8(name)))
