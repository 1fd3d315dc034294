#include "sample_fixtures.h"

#include <wx/fileconf.h>

namespace {

using namespace sampletest;

int EngineParameter(int id)
{
    int value = -12345;
    EXPECT_EQ(QVEngineGetParameter(g_hEngine, id, &value), TX_OK);
    return value;
}

class OptionsTest : public EngineTest {
protected:
    void TearDown() override
    {
        CloseConfig();
        EngineTest::TearDown();
    }
    fs::path ConfigFile() const { return home / "config" / "QVSample" / "QVSample.conf"; }
    void WriteConfigText(const std::string& text)
    {
        fs::create_directories(ConfigFile().parent_path());
        std::ofstream(ConfigFile()) << text;
    }
};

TEST_F(OptionsTest, MissingKeysGiveTheDefaults)
{
    OpenConfig();
    g_matchingThreshold = 1;
    g_useGeneralization = true;
    g_autoGenThreshold = false;
    g_generalizationThreshold = 2;
    g_activeShapeColor = {1, 2, 3};
    g_inactiveShapeColor = {4, 5, 6};
    OptionsConfig::ReadConfig();
    EXPECT_TRUE(reporter.texts.empty());
    EXPECT_EQ(g_activeShapeColor, (ShapeColor{0, 255, 0}));
    EXPECT_EQ(g_inactiveShapeColor, (ShapeColor{255, 255, 0}));
    EXPECT_EQ(g_matchingThreshold, 40000);
    EXPECT_FALSE(g_useGeneralization);
    EXPECT_TRUE(g_autoGenThreshold);
    EXPECT_EQ(g_generalizationThreshold, 40000);
    EXPECT_EQ(EngineParameter(QV_ENHANCE_MASK), 0);
    EXPECT_EQ(EngineParameter(QV_USE_TRACKING), 0);
    EXPECT_EQ(EngineParameter(QV_REC_SPEED), 256);
    EXPECT_EQ(EngineParameter(QV_REC_TRANSFORM_TYPE), 0);
    EXPECT_EQ(EngineParameter(QV_LRN_MODE), 0);
}

TEST_F(OptionsTest, WrittenSettingsReadBackAndStayFlat)
{
    OpenConfig();
    g_activeShapeColor = {10, 20, 30};
    g_inactiveShapeColor = {0, 0, 255};
    g_matchingThreshold = 123456;
    g_useGeneralization = true;
    g_autoGenThreshold = false;
    g_generalizationThreshold = 500000;
    const int values[][2] = {{QV_ENHANCE_MASK, 1}, {QV_USE_TRACKING, 1}, {QV_REC_SPEED, 0},
                             {QV_REC_TRANSFORM_TYPE, 2}, {QV_LRN_MODE, 1}};
    for (const auto& v : values)
        ASSERT_EQ(QVEngineSetParameter(g_hEngine, v[0], &v[1]), TX_OK);
    OptionsConfig::WriteConfig();
    CloseConfig();

    // What the file holds: flat keys, colours as text.
    wxFileConfig stored("QVSample", "", ConfigFile().string(), "", wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(stored.Read("ActiveShapeColor", ""), "rgb(10, 20, 30)");
    EXPECT_EQ(stored.Read("InactiveShapeColor", ""), "blue");
    EXPECT_EQ(stored.ReadLong("MatchingThreshold", 0), 123456);
    EXPECT_EQ(stored.ReadLong("UseGeneralization", 0), 1);
    EXPECT_EQ(stored.ReadLong("AutoGenThreshold", 1), 0);
    EXPECT_EQ(stored.ReadLong("GeneralizationThreshold", 0), 500000);
    EXPECT_EQ(stored.ReadLong("EnhanceMask", 0), 1);
    EXPECT_EQ(stored.ReadLong("UseTracking", 0), 1);
    EXPECT_EQ(stored.ReadLong("RecSpeed", 256), 0);
    EXPECT_EQ(stored.ReadLong("TransformType", 0), 2);
    EXPECT_EQ(stored.ReadLong("LrnMode", 0), 1);
    EXPECT_EQ(stored.GetNumberOfGroups(), 0u);

    OptionsConfig::Reset();
    ASSERT_EQ(EngineParameter(QV_REC_SPEED), 256);
    OpenConfig();
    OptionsConfig::ReadConfig();
    EXPECT_EQ(g_activeShapeColor, (ShapeColor{10, 20, 30}));
    EXPECT_EQ(g_inactiveShapeColor, (ShapeColor{0, 0, 255}));
    EXPECT_EQ(g_matchingThreshold, 123456);
    EXPECT_TRUE(g_useGeneralization);
    EXPECT_FALSE(g_autoGenThreshold);
    EXPECT_EQ(g_generalizationThreshold, 500000);
    for (const auto& v : values)
        EXPECT_EQ(EngineParameter(v[0]), v[1]) << v[0];
    EXPECT_TRUE(reporter.texts.empty());
}

TEST_F(OptionsTest, RefusedEngineValueIsReportedAndTheEngineKeepsItsOwn)
{
    WriteConfigText("RecSpeed=100\n");
    OpenConfig();
    OptionsConfig::ReadConfig();
    ASSERT_EQ(reporter.texts.size(), 1u);
    EXPECT_TRUE(reporter.texts[0].Contains("Function: OptionsDlg::ReadConfig\n")) << reporter.texts[0];
    EXPECT_TRUE(reporter.texts[0].StartsWith("File: Options.cpp:")) << reporter.texts[0];
    EXPECT_EQ(EngineParameter(QV_REC_SPEED), 256);
}

// Every number setting takes its stored value when a 32-bit integer holds it,
// and its default when none does or the text is no number: never the value
// cut to 32 bits (99999999999 would become 1215752191).
TEST_F(OptionsTest, NumbersOutsideThe32BitRangeCountAsMissing)
{
    struct Key {
        const char* key;
        int engineId;  // 0: a global of the program
        int32_t defaultValue;
    };
    const Key keys[] = {
        {"MatchingThreshold", 0, 40000},      {"GeneralizationThreshold", 0, 40000},
        {"EnhanceMask", QV_ENHANCE_MASK, 0},  {"UseTracking", QV_USE_TRACKING, 0},
        {"RecSpeed", QV_REC_SPEED, 256},      {"TransformType", QV_REC_TRANSFORM_TYPE, 0},
        {"LrnMode", QV_LRN_MODE, 0},
    };
    struct Stored {
        const char* text;
        bool inRange;
        int32_t value;
    };
    const Stored stored[] = {
        {"2147483648", false, 0},   {"99999999999", false, 0},         {"-2147483649", false, 0},
        {"forty", false, 0},        {"2147483647", true, 2147483647},  {"-2147483648", true, -2147483647 - 1},
    };
    for (const Key& k : keys)
        for (const Stored& s : stored) {
            SCOPED_TRACE(std::string(k.key) + "=" + s.text);
            OptionsConfig::Reset();
            // The value the setting must be given; what the engine makes of
            // it when it is handed over directly (flags become 0 or 1), or
            // whether it refuses it.
            const int32_t expected = s.inRange ? s.value : k.defaultValue;
            bool refused = false;
            int engineValue = 0;
            if (k.engineId != 0) {
                refused = QVEngineSetParameter(g_hEngine, k.engineId, &expected) < 0;
                engineValue = EngineParameter(k.engineId);
                OptionsConfig::Reset();
            }
            reporter.texts.clear();
            WriteConfigText(std::string(k.key) + "=" + s.text + "\n");
            OpenConfig();
            OptionsConfig::ReadConfig();
            CloseConfig();
            if (k.engineId == 0) {
                const int32_t read = std::string(k.key) == "MatchingThreshold" ? g_matchingThreshold
                                                                               : g_generalizationThreshold;
                EXPECT_EQ(read, expected);
                EXPECT_TRUE(reporter.texts.empty());
            } else if (refused) {
                // Handed to the engine as stored, refused, reported; the engine keeps its default.
                EXPECT_EQ(reporter.texts.size(), 1u);
                EXPECT_EQ(EngineParameter(k.engineId), k.defaultValue);
            } else {
                EXPECT_TRUE(reporter.texts.empty()) << reporter.texts[0];
                EXPECT_EQ(EngineParameter(k.engineId), engineValue);
            }
        }
}

TEST_F(OptionsTest, UnreadableColourTextLeavesTheColour)
{
    WriteConfigText("ActiveShapeColor=not a colour\nInactiveShapeColor=rgb(1, 2)\n");
    g_activeShapeColor = {1, 1, 1};
    g_inactiveShapeColor = {2, 2, 2};
    OpenConfig();
    OptionsConfig::ReadConfig();
    EXPECT_EQ(g_activeShapeColor, (ShapeColor{1, 1, 1}));
    EXPECT_EQ(g_inactiveShapeColor, (ShapeColor{2, 2, 2}));
}

TEST(ShapeColorText, NamesCssAndHexRoundTrip)
{
    struct Case {
        const char* text;
        bool ok;
        ShapeColor color;
    };
    const Case cases[] = {
        {"green", true, {0, 255, 0}},       {"YELLOW", true, {255, 255, 0}},  {"rgb(1, 2, 3)", true, {1, 2, 3}},
        {"rgba(4,5,6,255)", true, {4, 5, 6}}, {"#0a0B0c", true, {10, 11, 12}}, {"rgb(256, 0, 0)", false, {}},
        {"rgb(1, 2, 3", false, {}},         {"#12345", false, {}},            {"#12345g", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        ShapeColor color{7, 7, 7};
        EXPECT_EQ(ColorFromString(c.text, &color), c.ok) << c.text;
        const ShapeColor expected = c.ok ? c.color : ShapeColor{7, 7, 7};
        EXPECT_EQ(color, expected) << c.text;
    }
    EXPECT_EQ(ColorToString({0, 255, 0}), "green");
    EXPECT_EQ(ColorToString({255, 255, 0}), "yellow");
    EXPECT_EQ(ColorToString({1, 2, 3}), "rgb(1, 2, 3)");
}

}  // namespace
