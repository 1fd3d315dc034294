/*
 * Tests the per-thread error status of the feature library. cvError records a status together with
 * a function name, message, file and line, and cvSetErrStatus(0) clears the whole record.
 * CheckInnerStatus turns a pending inner failure into a back-trace record for its caller.
 * CallOpenCv runs a callable and turns whatever it throws into a status.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "lumidor/error_status.h"

namespace lumidor = tarvex::Lumidor;

namespace {

// The status outlives a test on the test thread, so clearing it before and after keeps a failure
// in one test from leaking into the next.
class ErrorStatus : public ::testing::Test {
protected:
    void SetUp() override { lumidor::cvSetErrStatus(0); }
    void TearDown() override { lumidor::cvSetErrStatus(0); }
};

TEST_F(ErrorStatus, ErrorIsKeptUntilCleared)
{
    lumidor::cvError(cv::Error::StsNullPtr, "CvAssociativeMemory::RemoveWithId", "NULL apData pointer ",
                     "AssociativeMemory.Impl", 42);
    // -27 is the numeric value of StsNullPtr, and the texts and line come back exactly as given.
    EXPECT_EQ(lumidor::cvGetErrStatus(), -27);
    const lumidor::ErrorStatusInfo& info = lumidor::GetErrStatusInfo();
    EXPECT_EQ(info.functionName, "CvAssociativeMemory::RemoveWithId");
    EXPECT_EQ(info.message, "NULL apData pointer ");
    EXPECT_EQ(info.fileName, "AssociativeMemory.Impl");
    EXPECT_EQ(info.line, 42);

    // Clearing also empties the texts and zeroes the line, not only the status code.
    lumidor::cvSetErrStatus(0);
    EXPECT_EQ(lumidor::cvGetErrStatus(), 0);
    EXPECT_TRUE(lumidor::GetErrStatusInfo().message.empty());
    EXPECT_EQ(lumidor::GetErrStatusInfo().line, 0);
}

TEST_F(ErrorStatus, NullTextsAreKeptEmpty)
{
    // Null text pointers are accepted and read back as empty strings, while the status itself is
    // still recorded.
    lumidor::cvError(cv::Error::StsBadArg, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(lumidor::cvGetErrStatus(), cv::Error::StsBadArg);
    EXPECT_TRUE(lumidor::GetErrStatusInfo().functionName.empty());
}

TEST_F(ErrorStatus, FailedInnerCallBecomesBackTrace)
{
    // With nothing pending, the check succeeds and leaves the status at zero.
    EXPECT_TRUE(lumidor::CheckInnerStatus("Outer::Call", "Outer", 1));
    EXPECT_EQ(lumidor::cvGetErrStatus(), 0);

    lumidor::cvError(cv::Error::StsNoMem, "Inner::Call", "Insufficient memory", "Inner", 7);
    // With an inner failure pending, the check fails and replaces the record: the status becomes
    // StsBackTrace, the name and line become the caller's (9, not 7), and the message becomes a
    // fixed text.
    EXPECT_FALSE(lumidor::CheckInnerStatus("Outer::Call", "Outer", 9));
    const lumidor::ErrorStatusInfo& info = lumidor::GetErrStatusInfo();
    EXPECT_EQ(info.status, cv::Error::StsBackTrace);
    EXPECT_EQ(info.functionName, "Outer::Call");
    EXPECT_EQ(info.message, "Inner function failed.");
    EXPECT_EQ(info.line, 9);
}

TEST_F(ErrorStatus, ThrowingCallsBecomeStatus)
{
    struct Case {
        const char* what;
        void (*call)();
        bool succeeds;
        int status;
    };
    // Adding a 2x2 Mat to a 3x3 Mat keeps OpenCV's own code. std::bad_alloc becomes StsNoMem, and
    // anything else, even a thrown int, becomes StsError.
    const Case cases[] = {
        {"OpenCV succeeds", [] { cv::Mat a(2, 2, CV_8UC1, cv::Scalar(1)), b = a + a; }, true, 0},
        {"OpenCV refuses sizes",
         [] {
             cv::Mat a(2, 2, CV_8UC1), b(3, 3, CV_8UC1), c;
             cv::add(a, b, c);
         },
         false, cv::Error::StsUnmatchedSizes},
        {"memory runs out", [] { throw std::bad_alloc(); }, false, cv::Error::StsNoMem},
        {"anything else", [] { throw 5; }, false, cv::Error::StsError},
    };
    for (const Case& c : cases) {
        // A failing case leaves its status set, so it is cleared before the next case, which may
        // expect 0.
        lumidor::cvSetErrStatus(0);
        EXPECT_EQ(lumidor::CallOpenCv("Segmenter::Step", "Segmenter", 3, c.call), c.succeeds) << c.what;
        EXPECT_EQ(lumidor::cvGetErrStatus(), c.status) << c.what;
        if (!c.succeeds) {
            // The record names the function passed to CallOpenCv, not the one inside OpenCV's
            // exception.
            EXPECT_EQ(lumidor::GetErrStatusInfo().functionName, "Segmenter::Step") << c.what;
        }
    }
}

TEST_F(ErrorStatus, EachThreadHasItsOwn)
{
    lumidor::cvError(cv::Error::StsNullPtr, "Here", "here", "Here", 1);
    int seenThere = 1;
    int raisedThere = 0;
    // A new thread starts at status 0, and its error does not overwrite this thread's record.
    std::thread other([&] {
        seenThere = lumidor::cvGetErrStatus();
        lumidor::cvError(cv::Error::StsBadArg, "There", "there", "There", 2);
        raisedThere = lumidor::cvGetErrStatus();
    });
    other.join();
    EXPECT_EQ(seenThere, 0);
    EXPECT_EQ(raisedThere, cv::Error::StsBadArg);
    EXPECT_EQ(lumidor::cvGetErrStatus(), cv::Error::StsNullPtr);
    EXPECT_EQ(lumidor::GetErrStatusInfo().message, "here");
}

}  // namespace
