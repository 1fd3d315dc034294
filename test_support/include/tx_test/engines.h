// Engines for tests, owned like any other flat handle.
#pragma once

#include <gtest/gtest.h>

#include "QVEngine.hpp"

namespace tx::test {

// A new engine with default parameters; null (and a failed expectation) when
// it cannot be made.
inline tx::EnginePtr newEngine()
{
    HEngine engine = nullptr;
    EXPECT_EQ(QVEngineCreate(&engine), TX_OK);
    return tx::EnginePtr(engine);
}

}  // namespace tx::test
