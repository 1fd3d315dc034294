/*
 * Tests the text that FormatCheckResult builds. It also checks that CheckResult and
 * QV_CHECK_RESULT report only negative results, through the fixture's reporter.
 */
#include "sample_fixtures.h"

namespace {

using sampletest::SampleTest;

TEST(CheckResultText, NamesFileFunctionAndResult)
{
    struct Case {
        const wchar_t* file;
        const char* function;
        int result;
        int line;
        const wchar_t* text;
    };
    // A null file or function drops its line from the text, while the result line appears in every
    // case.
    const Case cases[] = {
        {L"Selections.cpp", "ImageSelections::Commit", -11, 212,
         L"File: Selections.cpp:212\nFunction: ImageSelections::Commit\nResult: -11\n"},
        {nullptr, nullptr, -4, 7, L"Result: -4\n"},
        {L"a.cpp", nullptr, -1, 3, L"File: a.cpp:3\nResult: -1\n"},
        {nullptr, "LearnTask::OnClose", -7, 3, L"Function: LearnTask::OnClose\nResult: -7\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCheckResult(c.file, c.function, c.result, c.line), wxString(c.text)) << c.result;
}

class CheckResultTest : public SampleTest {};

TEST_F(CheckResultTest, ReportsOnlyNegativeResults)
{
    CheckResult(L"x.cpp", "X::Y", 0, 1);
    // Zero and positive results both count as success and produce no report.
    CheckResult(L"x.cpp", "X::Y", 5, 1);
    EXPECT_TRUE(reporter.texts.empty());
    CheckResult(L"x.cpp", "X::Y", -10, 9);
    ASSERT_EQ(reporter.texts.size(), 1u);
    EXPECT_EQ(reporter.texts[0], "File: x.cpp:9\nFunction: X::Y\nResult: -10\n");
}

TEST_F(CheckResultTest, MacroPassesThisFileAndLine)
{
    // The expected line is the one after this, where the macro call sits, so separating the two
    // lines breaks the test.
    const int line = __LINE__ + 1;
    QV_CHECK_RESULT("CheckResultTest::Macro", -3);
    ASSERT_EQ(reporter.texts.size(), 1u);
    EXPECT_EQ(reporter.texts[0],
              wxString::Format("File: check_result_test.cpp:%d\nFunction: CheckResultTest::Macro\nResult: -3\n", line));
}

}  // namespace
