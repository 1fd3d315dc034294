/*
 * Tests how OptionsConfig keeps the program's settings in a flat wxFileConfig file under the
 * test's own XDG config folder, and how it reads them back into the globals and the engine's
 * parameters. Each OptionsTest gets a fresh engine from EngineTest and a reporter that collects
 * CheckResult texts. The tests open the file with OpenConfig before ReadConfig or WriteConfig, and
 * they close it with CloseConfig. Stored values that are out of range or do not parse should leave
 * the defaults in place and write nothing to the toolkit's log. Values that only the engine
 * refuses should arrive as one report. ShapeColorText checks colour parsing and formatting on its
 * own.
 */
#include "sample_fixtures.h"

#include <wx/fileconf.h>
#include <wx/log.h>

namespace {

using namespace sampletest;

// Reads one parameter of g_hEngine. The odd start value makes a call that fails without writing
// show up as a wrong value, on top of the failed EXPECT.
int EngineParameter(int id)
{
    int value = -12345;
    EXPECT_EQ(QVEngineGetParameter(g_hEngine, id, &value), TX_OK);
    return value;
}

// The toolkit's log as a list of the messages that reach it.
class RecordingLog : public wxLog {
public:
    std::vector<wxString> messages;

protected:
    // Keeps the text of every record at any level, so a test proves that nothing reached the log
    // by finding messages empty.
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override
    {
        messages.push_back(message);
    }
};

class OptionsTest : public EngineTest {
protected:
    // Closes the config first, while the engine that EngineTest::TearDown frees still exists.
    void TearDown() override
    {
        CloseConfig();
        EngineTest::TearDown();
    }
    // SampleTest points XDG_CONFIG_HOME at home/config, so each test reads and writes its own file
    // here.
    fs::path ConfigFile() const { return home / "config" / "QVSample" / "QVSample.conf"; }
    void WriteConfigText(const std::string& text)
    {
        fs::create_directories(ConfigFile().parent_path());
        // The temporary stream truncates any earlier file and closes at the end of the statement,
        // so the text is complete on disk before OpenConfig reads it.
        std::ofstream(ConfigFile()) << text;
    }
};

TEST_F(OptionsTest, MissingKeysGiveTheDefaults)
{
    OpenConfig();
    // Sets the globals away from their defaults first, so the checks below prove that ReadConfig
    // itself set each one when the file has no keys.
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
    // These values come from the engine EngineTest just created, so they are its values after
    // ReadConfig found no keys.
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
    // Each pair is an engine parameter id and a value other than its default. They are set in the
    // engine, so WriteConfig has to take them from there.
    const int values[][2] = {{QV_ENHANCE_MASK, 1}, {QV_USE_TRACKING, 1}, {QV_REC_SPEED, 0},
                             {QV_REC_TRANSFORM_TYPE, 2}, {QV_LRN_MODE, 1}};
    for (const auto& v : values)
        ASSERT_EQ(QVEngineSetParameter(g_hEngine, v[0], &v[1]), TX_OK);
    OptionsConfig::WriteConfig();
    // Closes the config before a second wxFileConfig opens the same file below.
    CloseConfig();

    // What the file holds: flat keys, colours as text.
    wxFileConfig stored("QVSample", "", ConfigFile().string(), "", wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(stored.Read("ActiveShapeColor", ""), "rgb(10, 20, 30)");
    // {0, 0, 255} has a name and is stored as "blue". {10, 20, 30} has no name and is stored as
    // rgb text.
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
    // No groups means every key sits at the root of the file.
    EXPECT_EQ(stored.GetNumberOfGroups(), 0u);

    // Reset returns the engine to its defaults (RecSpeed 256, as checked next), so every value
    // below can only come from the file.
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
    // The engine refuses RecSpeed=100. The refusal comes as exactly one report that names the
    // reading function and its source file, and the engine keeps 256.
    WriteConfigText("RecSpeed=100\n");
    OpenConfig();
    OptionsConfig::ReadConfig();
    ASSERT_EQ(reporter.texts.size(), 1u);
    EXPECT_TRUE(reporter.texts[0].Contains("Function: OptionsDlg::ReadConfig\n")) << reporter.texts[0];
    EXPECT_TRUE(reporter.texts[0].StartsWith("File: Options.cpp:")) << reporter.texts[0];
    EXPECT_EQ(EngineParameter(QV_REC_SPEED), 256);
}

// Every key's stored value outside what its setting takes counts as a
// missing key: the setting starts at its default. Never the value cut to 32
// bits (99999999999 would become 1215752191), never a threshold that the
// Options dialog cannot show (it holds 0 to 500000), never a flag other than
// 0 or 1; and nothing goes to the toolkit's log, whose box would come up
// before the window. A recognition speed, transform type or learning mode the
// engine does not offer is the engine's to refuse: reported, and the engine
// keeps its default.
TEST_F(OptionsTest, EveryKeyOutOfItsRangeStartsAtItsDefault)
{
    // One stored key: which setting it feeds, that setting's default, whether the engine or the
    // program judges its range, and values just past the range's ends.
    struct Key {
        const char* key;
        int engineId;  // 0: a setting of the program
        int32_t defaultValue;
        bool engineJudges;  // the engine refuses what it does not offer
        std::vector<const char*> justOutside;
    };
    // engineId 0 means the value lands in a global or in a stored flag rather than in the engine.
    const Key keys[] = {
        {"MatchingThreshold", 0, 40000, false, {"500001"}},
        {"GeneralizationThreshold", 0, 40000, false, {"500001"}},
        {"UseGeneralization", 0, 0, false, {"2", "5"}},
        {"AutoGenThreshold", 0, 1, false, {"2", "5"}},
        {"EnhanceMask", QV_ENHANCE_MASK, 0, false, {"2", "5"}},
        {"UseTracking", QV_USE_TRACKING, 0, false, {"2", "5"}},
        {"RecSpeed", QV_REC_SPEED, 256, true, {"1", "255", "257"}},
        {"TransformType", QV_REC_TRANSFORM_TYPE, 0, true, {"4"}},
        {"LrnMode", QV_LRN_MODE, 0, true, {"3"}},
        {"ShowHowToHelp", 0, 1, false, {"2", "5"}},  // the window's own flag
    };
    // Outside every key's range: numbers a 32-bit integer holds, then the rest.
    const std::vector<const char*> in32Bits = {"-1", "-2147483648", "2147483647"};
    // Each of these either needs more than 32 bits or does not parse as an integer. So none of
    // them should reach the engine, and none should be reported.
    const std::vector<const char*> notIn32Bits = {"2147483648", "-2147483649", "99999999999", "forty", "1.5", ""};
    // Returns what the key's setting holds now: the engine parameter for engine keys, the matching
    // global for thresholds, ReadStoredFlag (default true) for ShowHowToHelp, and the bool flag as
    // 0 or 1 otherwise.
    const auto inUse = [](const Key& k) -> int32_t {
        if (k.engineId != 0)
            return EngineParameter(k.engineId);
        const std::string key = k.key;
        if (key == "MatchingThreshold")
            return g_matchingThreshold;
        if (key == "GeneralizationThreshold")
            return g_generalizationThreshold;
        if (key == "ShowHowToHelp")
            return ReadStoredFlag("ShowHowToHelp", true);
        return key == "UseGeneralization" ? g_useGeneralization : g_autoGenThreshold;
    };
    for (const Key& k : keys) {
        // Each row pairs a stored text with whether it is a number a 32-bit integer holds.
        std::vector<std::pair<const char*, bool>> rows;  // text, a 32-bit number
        for (const char* text : k.justOutside)
            rows.push_back({text, true});
        for (const char* text : in32Bits)
            rows.push_back({text, true});
        for (const char* text : notIn32Bits)
            rows.push_back({text, false});
        for (const auto& [text, isNumber] : rows) {
            SCOPED_TRACE(std::string(k.key) + "=" + text);
            // Each row starts from the defaults with an empty reporter, so no row depends on the
            // one before it.
            OptionsConfig::Reset();
            reporter.texts.clear();
            WriteConfigText(std::string(k.key) + "=" + text + "\n");
            // The log is installed before OpenConfig, so it also catches anything logged while the
            // file is opened.
            auto* log = new RecordingLog;
            wxLog* previous = wxLog::SetActiveTarget(log);
            OpenConfig();
            OptionsConfig::ReadConfig();
            EXPECT_EQ(inUse(k), k.defaultValue);
            CloseConfig();
            // Puts the previous target back before log is deleted, so the active target never
            // points at freed memory.
            wxLog::SetActiveTarget(previous);
            EXPECT_TRUE(log->messages.empty()) << log->messages[0];
            delete log;
            // For example, RecSpeed=257 is a 32-bit number the engine refuses, so one report is
            // expected. RecSpeed=forty never reaches the engine, so none is expected.
            const bool reported = k.engineJudges && isNumber;
            ASSERT_EQ(reporter.texts.size(), reported ? 1u : 0u) << (reported ? "" : reporter.texts[0]);
            if (reported) {
                EXPECT_TRUE(reporter.texts[0].Contains("Function: OptionsDlg::ReadConfig\n")) << reporter.texts[0];
            }
        }
    }
}

// The ends of each range are taken as stored.
TEST_F(OptionsTest, EveryKeyTakesTheEndsOfItsRange)
{
    struct Case {
        const char* key;
        int engineId;
        int32_t value;
    };
    // The range ends: 0 and 500000 for both thresholds, 1 for each engine flag, 0 for RecSpeed, 3
    // for TransformType and 2 for LrnMode.
    const Case cases[] = {
        {"MatchingThreshold", 0, 0},         {"MatchingThreshold", 0, 500000},
        {"GeneralizationThreshold", 0, 0},   {"GeneralizationThreshold", 0, 500000},
        {"EnhanceMask", QV_ENHANCE_MASK, 1}, {"UseTracking", QV_USE_TRACKING, 1},
        {"RecSpeed", QV_REC_SPEED, 0},       {"TransformType", QV_REC_TRANSFORM_TYPE, 3},
        {"LrnMode", QV_LRN_MODE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.value));
        OptionsConfig::Reset();
        WriteConfigText(std::string(c.key) + "=" + std::to_string(c.value) + "\n");
        OpenConfig();
        OptionsConfig::ReadConfig();
        CloseConfig();
        const std::string key = c.key;
        // Engine keys are read from the engine. The two thresholds are read from their globals.
        const int32_t read = c.engineId != 0                  ? EngineParameter(c.engineId)
                             : key == "MatchingThreshold" ? g_matchingThreshold
                                                          : g_generalizationThreshold;
        EXPECT_EQ(read, c.value);
    }
    // Both flags are written opposite to their defaults (false and true), so the reads below can
    // only pass if the file was read.
    WriteConfigText("UseGeneralization=1\nAutoGenThreshold=0\n");
    OpenConfig();
    OptionsConfig::ReadConfig();
    EXPECT_TRUE(g_useGeneralization);
    EXPECT_FALSE(g_autoGenThreshold);
    EXPECT_TRUE(reporter.texts.empty());
}

// A key written twice by hand: its last line counts, nothing goes to the
// toolkit's log (whose box would come up before the window), and a value the
// program saves replaces that last line, so the next start reads it.
TEST_F(OptionsTest, AKeyWrittenTwiceTakesItsLastValue)
{
    // Both keys appear twice with different values. Only the last values, RecSpeed 0 and
    // MatchingThreshold 9, should take effect.
    WriteConfigText("RecSpeed=256\nMatchingThreshold=7\nRecSpeed=0\nMatchingThreshold=9\n");
    // This log lives on the stack, so the previous target is restored before the test ends.
    RecordingLog log;
    wxLog* previous = wxLog::SetActiveTarget(&log);
    OpenConfig();
    OptionsConfig::ReadConfig();
    EXPECT_EQ(EngineParameter(QV_REC_SPEED), 0);
    EXPECT_EQ(g_matchingThreshold, 9);
    g_matchingThreshold = 11;
    OptionsConfig::WriteConfig();
    CloseConfig();
    // Reset and a fresh read make sure that 11 can only have come back from the file.
    OptionsConfig::Reset();
    OpenConfig();
    OptionsConfig::ReadConfig();
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ(g_matchingThreshold, 11);
    EXPECT_EQ(EngineParameter(QV_REC_SPEED), 0);
    EXPECT_TRUE(log.messages.empty()) << log.messages[0];
    EXPECT_TRUE(reporter.texts.empty());
}

TEST_F(OptionsTest, UnreadableColourTextLeavesTheColour)
{
    // "rgb(1, 2)" has only two components, so neither text parses and both colours keep the values
    // set just below.
    WriteConfigText("ActiveShapeColor=not a colour\nInactiveShapeColor=rgb(1, 2)\n");
    g_activeShapeColor = {1, 1, 1};
    g_inactiveShapeColor = {2, 2, 2};
    OpenConfig();
    OptionsConfig::ReadConfig();
    EXPECT_EQ(g_activeShapeColor, (ShapeColor{1, 1, 1}));
    EXPECT_EQ(g_inactiveShapeColor, (ShapeColor{2, 2, 2}));
}

// Accepted forms are names in any case, rgb and rgba text, and six-digit hex. A text that fails
// leaves the colour untouched, which the start value 7, 7, 7 shows.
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
    // A colour with a name is written as that name in lower case. Any other colour is written as
    // rgb text.
    EXPECT_EQ(ColorToString({0, 255, 0}), "green");
    EXPECT_EQ(ColorToString({255, 255, 0}), "yellow");
    EXPECT_EQ(ColorToString({1, 2, 3}), "rgb(1, 2, 3)");
}

}  // namespace
