// The test programs' precompiled header: the Qt classes, GoogleTest and QtTest.
#pragma once
#include "qt_core.h"
#include <QSignalSpy>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
