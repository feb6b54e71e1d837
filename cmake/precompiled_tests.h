// The test executables' precompiled headers: the libraries' set, GoogleTest, and QTest
// where the executable links QtTest.
#pragma once

#include "precompiled.h"

#include <gtest/gtest.h>

#if __has_include(<QTest>)
#include <QTest>
#endif
