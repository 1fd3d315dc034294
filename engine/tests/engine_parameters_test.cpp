/*
 * Checks the engine's parameter table through QVEngineGetParameter and QVEngineSetParameter, where
 * a key built by TX_PARAMETER_KEY from a parameter id, an index and a query code selects a value,
 * a type, a name, a child id or a standard value. kParameters lists the six parameters in the
 * engine's child order with their new-engine values and standard values. The first tests walk that
 * table to describe each parameter and to set it, and the rest check error codes, creation when
 * SSE2 is reported missing, and the wide and narrow module info records.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QVEngine.h"
#include "tx_test/engines.h"

namespace {

// -12345 marks a value the call never wrote. A non-negative return counts as success.
int32_t get(HEngine engine, int id, int code = txpcValue, int index = 0)
{
    int32_t value = -12345;
    EXPECT_GE(QVEngineGetParameter(engine, static_cast<int>(TX_PARAMETER_KEY(id, index, code)), &value), 0);
    return value;
}

// The first call, with a null buffer, returns the name's length. The buffer gets one more place
// for the terminator, which the resize drops again: for L"High", the length 4 gives a buffer of 5,
// cut back to 4.
std::wstring stdName(HEngine engine, int id, int index)
{
    const int key = static_cast<int>(TX_PARAMETER_KEY(id, index, txpcStdValueName));
    const TxResultCode length = QVEngineGetParameter(engine, key, nullptr);
    EXPECT_GE(length, 0);
    std::wstring name(static_cast<size_t>(length) + 1, L'\0');
    EXPECT_GE(QVEngineGetParameter(engine, key, name.data()), 0);
    name.resize(static_cast<size_t>(length));
    return name;
}

// One row per parameter: the id used in keys, its name, its type code, its value in a new engine
// and its standard values as value and name pairs.
struct ParameterCase {
    int id;
    const wchar_t* name;
    int32_t type;
    int32_t standard;  // value of a new engine
    std::vector<std::pair<int32_t, std::wstring>> stdValues;  // empty for flags
};

// The order must follow the engine's child order, since the test compares the i-th child id with
// the i-th row.
const ParameterCase kParameters[] = {
    {QV_USE_TRACKING, L"UseTracking", txptBoolean, 0, {}},
    {QV_ENHANCE_MASK, L"EnhanceMask", txptBoolean, 0, {}},
    {QV_ADAPTING_SEP, L"AdaptingSep", txptBoolean, 0, {}},
    {QV_REC_SPEED, L"qvRecSpeed", txptInt32, 256, {{256, L"High"}, {0, L"Low"}}},
    {QV_LRN_MODE, L"qvLrnMode", txptInt32, 0, {{0, L"LowProfile"}, {1, L"HighProfile"}, {2, L"HighProfileEx"}}},
    {QV_REC_TRANSFORM_TYPE, L"qvRecTransformType", txptInt32, 0,
     {{0, L"Auto"}, {1, L"Perspective"}, {2, L"Affine"}, {3, L"Similarity"}}},
};

TEST(EngineParameters, TableDescribesEveryParameter)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    // Id 0 is the root, whose child count is the six parameters.
    EXPECT_EQ(get(engine.get(), 0, txpcChildCount), 6);
    for (size_t i = 0; i < std::size(kParameters); ++i) {
        const ParameterCase& p = kParameters[i];
        int32_t childId = 0;
        ASSERT_EQ(QVEngineGetParameter(engine.get(), static_cast<int>(TX_PARAMETER_KEY(0, i, txpcChildId)), &childId),
                  TX_OK);
        // Only the low 16 bits are compared, so a child id may carry more bits above them.
        EXPECT_EQ(childId & 0xFFFF, p.id & 0xFFFF) << "child order";
        EXPECT_EQ(get(engine.get(), p.id), p.standard) << p.id;
        EXPECT_EQ(get(engine.get(), p.id, txpcType), p.type);
        // The name is read into a fixed 64-place buffer and taken up to its first null.
        std::wstring name(64, L'\0');
        ASSERT_GE(QVEngineGetParameter(engine.get(), static_cast<int>(TX_PARAMETER_KEY(p.id, 0, txpcName)), name.data()),
                  0);
        EXPECT_EQ(std::wstring(name.c_str()), p.name);
        // The flags have no standard values, so the remaining checks are skipped for them.
        EXPECT_EQ(get(engine.get(), p.id, txpcHasStdValues), p.stdValues.empty() ? 0 : 1);
        if (p.stdValues.empty())
            continue;
        EXPECT_EQ(get(engine.get(), p.id, txpcStdValueCount), static_cast<int32_t>(p.stdValues.size()));
        for (size_t k = 0; k < p.stdValues.size(); ++k) {
            EXPECT_EQ(get(engine.get(), p.id, txpcStdValue, static_cast<int>(k)), p.stdValues[k].first);
            EXPECT_EQ(stdName(engine.get(), p.id, static_cast<int>(k)), p.stdValues[k].second);
        }
    }
}

TEST(EngineParameters, SetAcceptsStandardValuesOnly)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    for (const ParameterCase& p : kParameters) {
        for (const auto& [value, name] : p.stdValues) {
            ASSERT_EQ(QVEngineSetParameter(engine.get(), p.id, &value), TX_OK);
            EXPECT_EQ(get(engine.get(), p.id), value);
        }
        if (p.stdValues.empty())
            continue;
        // before is the last standard value set by the loop above, and every rejected set must
        // leave it in place.
        const int32_t before = get(engine.get(), p.id);
        // None of 4, -1, 5 or 257 is a standard value of any listed parameter, whose standard
        // values are only 0 to 3 and 256.
        for (int32_t bad : {4, -1, 5, 257}) {
            EXPECT_EQ(QVEngineSetParameter(engine.get(), p.id, &bad), TX_ERROR_INVALID_ARGUMENT) << p.id << " " << bad;
            EXPECT_EQ(get(engine.get(), p.id), before);
        }
    }
}

TEST(EngineParameters, FlagsAreKeptAsZeroOrOne)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    for (int id : {QV_USE_TRACKING, QV_ENHANCE_MASK, QV_ADAPTING_SEP}) {
        // Any non-zero value is stored as 1: writing 5 or -1 reads back 1.
        for (auto [written, read] : {std::pair{5, 1}, {0, 0}, {-1, 1}, {1, 1}}) {
            ASSERT_EQ(QVEngineSetParameter(engine.get(), id, &written), TX_OK);
            EXPECT_EQ(get(engine.get(), id), read) << id << " " << written;
        }
    }
}

TEST(EngineParameters, ErrorsFromTheTable)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    int32_t value = 1;
    EXPECT_EQ(QVEngineSetParameter(engine.get(), 50001, &value), TX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(QVEngineGetParameter(engine.get(), 50001, &value), TX_ERROR_INVALID_PARAMETER_ID);
    // A key with a query code such as the type can be read but not set.
    EXPECT_EQ(QVEngineSetParameter(engine.get(), static_cast<int>(TX_PARAMETER_KEY(QV_REC_SPEED, 0, txpcType)), &value),
              TX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(QVEngineSetParameter(engine.get(), QV_REC_SPEED, nullptr), TX_ERROR_NULL_ARGUMENT);
    // Index 6 is one past the last of the six children.
    EXPECT_EQ(QVEngineGetParameter(engine.get(), static_cast<int>(TX_PARAMETER_KEY(0, 6, txpcChildId)), &value),
              TX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(QVEngineGetParameter(nullptr, QV_REC_SPEED, &value), TX_ERROR_NULL_ARGUMENT);
}

TEST(EngineLifecycle, RefusedWithoutSse2AndFreeAcceptsNull)
{
    // The non-null start value shows that a refused create leaves the out-pointer untouched.
    HEngine engine = reinterpret_cast<HEngine>(0x1);
    // The environment variable makes creation report that SSE2 is missing. It is cleared at once
    // so later engines can be created.
    setenv("TX_TEST_NO_SSE2", "1", 1);
    EXPECT_EQ(QVEngineCreate(&engine), TX_ERROR_NOT_SUPPORTED);
    unsetenv("TX_TEST_NO_SSE2");
    EXPECT_EQ(engine, reinterpret_cast<HEngine>(0x1));  // untouched
    EXPECT_EQ(QVEngineCreate(nullptr), TX_ERROR_NULL_ARGUMENT);
    // Freeing a null engine must simply return.
    QVEngineFree(nullptr);
}

TEST(EngineInfo, WideAndNarrowRecords)
{
    TxModuleInfoW wide{};
    ASSERT_EQ(QVEngineGetInfoW(&wide), TX_OK);
    EXPECT_EQ(std::wstring(wide.Title), L"Tarvenic Quorvane 2.0");
    EXPECT_EQ(std::wstring(wide.Product), L"Tarvenic Quorvane");
    EXPECT_EQ(std::wstring(wide.Company), L"Tarvenic");
    EXPECT_EQ(wide.VersionMajor, 2);
    // Only the sum of minor, build and revision is checked, and it must be 0.
    EXPECT_EQ(wide.VersionMinor + wide.VersionBuild + wide.VersionRevision, 0);
    TxModuleInfoA narrow{};
    ASSERT_EQ(QVEngineGetInfoA(&narrow), TX_OK);
    EXPECT_EQ(std::string(narrow.Title), "Tarvenic Quorvane 2.0");
    EXPECT_EQ(std::string(narrow.Company), "Tarvenic");
    EXPECT_EQ(narrow.VersionMajor, 2);
    EXPECT_EQ(QVEngineGetInfoW(nullptr), TX_ERROR_NULL_ARGUMENT);
}

}  // namespace
