#pragma once
#include "pch_core.h"
#include "tests/support/qt_printers.h"
#include <gtest/gtest.h>
