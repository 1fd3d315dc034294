// The hand model's hand-over: a null buffer and a refused blob are reported,
// a good blob is loaded.
#include <gtest/gtest.h>

#include <vector>

#include "QVEngine.hpp"
#include "demo/callbacks.h"
#include "qvengine/segmentation.h"

namespace {

// Returns the int the call throws, or 0 when it throws nothing; throws of any other type pass
// through.
int thrown(const std::function<void()>& f)
{
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(HandLearntCallback, ReportsANullBufferAndARefusedBlobAndLoadsAGoodOne)
{
    HEngine engine = nullptr;
    ASSERT_EQ(QVEngineCreate(&engine), 0);
    // The engine stays held by owner for the rest of the test.
    tx::EnginePtr owner(engine);
    demo::CHandLearntCallback callback;
    callback.target = engine;
    // A zero argument is a null buffer pointer.
    EXPECT_EQ(thrown([&] { callback.Invoke(0); }), TX_ERROR_NULL_ARGUMENT);

    unsigned size = 0;
    ASSERT_EQ(QVSegGetHistogramSize(engine, &size), 0);
    std::vector<uint8_t> blob(size, 0);
    demo::HistogramBuffer bad{blob.data(), size};
    EXPECT_LT(thrown([&] { callback.Invoke(reinterpret_cast<intptr_t>(&bad)); }), 0);  // no magic

    // Fills the blob from the engine's own foreground histogram, so it loads; the same bytes one
    // short are refused.
    ASSERT_EQ(QVSegSaveForegroundHistogram(engine, blob.data(), size), 0);
    demo::HistogramBuffer good{blob.data(), size};
    EXPECT_EQ(thrown([&] { callback.Invoke(reinterpret_cast<intptr_t>(&good)); }), 0);
    demo::HistogramBuffer shortBuffer{blob.data(), size - 1};
    EXPECT_LT(thrown([&] { callback.Invoke(reinterpret_cast<intptr_t>(&shortBuffer)); }), 0);
}

}  // namespace
