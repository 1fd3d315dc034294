/*
 * Tests the core stream API over its kinds: file, growable memory, embedded memory over an outer
 * TxBuffer, and callback streams, one of which forwards to an inner memory stream. A shared script
 * of steps runs against every kind and must give the same codes and positions. Separate tests
 * cover where the kinds differ and the order in which calls check their arguments: null pointers,
 * then closed state, then capability, then values. Further tests cover closed and null streams,
 * file creation modes, share modes and name encodings, memory ownership and detaching, the growth
 * rule planGrowth, embedded-stream callbacks, and callback forwarding and release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../src/growth.h"
#include "TxCore.h"
#include "tx_test/files.h"

namespace {

namespace fs = std::filesystem;

// Largest 32-bit length, used as a maximum that places no limit below 32 bits.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;

// Reads a file as binary; a missing file leaves the stream failed and gives an empty string.
std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWholeFile(const std::string& path, const std::string& content)
{
    // The temporary stream truncates the file and is closed at the end of the statement, so the
    // content is on disk before the next line runs.
    std::ofstream(path, std::ios::binary) << content;
}

int64_t positionOf(HTxStream h)
{
    // Starts at -99 so a failing call shows up as a wrong position as well as a failed EXPECT.
    int64_t position = -99;
    EXPECT_EQ(TxStreamGetPosition(h, &position), TX_OK);
    return position;
}

// Seeks to the end to read the content length, then restores the caller's position with
// SetPosition, which also works when that position lies beyond the end.
int64_t contentLengthOf(HTxStream h)
{
    const int64_t keep = positionOf(h);
    EXPECT_EQ(TxStreamSeek(h, 0, txsoEnd), TX_OK);
    const int64_t end = positionOf(h);
    EXPECT_EQ(TxStreamSetPosition(h, keep), TX_OK);
    return end;
}

// ------------------------------------------------------------------ kinds

// A callback stream that forwards every operation to an inner memory stream.
TxStreamCallbacks forwardingCallbacks()
{
    // The context is the inner handle; the lambdas capture nothing, so they convert to the plain
    // function pointers the callback struct holds.
    TxStreamCallbacks c{};
    c.ReadProc = [](void* ctx, void* p, uint32_t n, uint32_t* r) { return TxStreamRead(static_cast<HTxStream>(ctx), p, n, r); };
    c.ReadByteProc = [](void* ctx, int* v) { return TxStreamReadByte(static_cast<HTxStream>(ctx), v); };
    c.WriteProc = [](void* ctx, const void* p, uint32_t n) { return TxStreamWrite(static_cast<HTxStream>(ctx), p, n); };
    c.WriteByteProc = [](void* ctx, int v) { return TxStreamWriteByte(static_cast<HTxStream>(ctx), v); };
    c.GetPositionProc = [](void* ctx, int64_t* v) { return TxStreamGetPosition(static_cast<HTxStream>(ctx), v); };
    c.SetPositionProc = [](void* ctx, int64_t v) { return TxStreamSetPosition(static_cast<HTxStream>(ctx), v); };
    c.SeekProc = [](void* ctx, int64_t o, int origin) {
        return TxStreamSeek(static_cast<HTxStream>(ctx), o, static_cast<TxSeekOrigin>(origin));
    };
    c.FlushProc = [](void* ctx) { return TxStreamFlush(static_cast<HTxStream>(ctx)); };
    // Freeing the outer stream frees the inner one, so the callback stream owns its inner memory
    // stream; 0 reports success.
    c.FreeProc = [](void* ctx) {
        TxStreamFree(static_cast<HTxStream>(ctx));
        return 0;
    };
    return c;
}

enum class Kind { File, Memory, Embedded, Custom };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::File: return "File";
    case Kind::Memory: return "Memory";
    case Kind::Embedded: return "EmbeddedMemory";
    case Kind::Custom: return "CallbackOverMemory";
    }
    return "Unknown";
}

// Supplies the instance names used in the test names.
std::string kindName(const testing::TestParamInfo<Kind>& info)
{
    return nameOf(info.param);
}

void PrintTo(Kind kind, std::ostream* os)
{
    *os << nameOf(kind);
}

// Makes an empty read-write stream of a kind and cleans up after it.
class EmptyStream {
public:
    // Builds an empty stream of the given kind. Creation failures are only EXPECTs, so callers
    // check the handle before use.
    explicit EmptyStream(Kind kind)
    {
        switch (kind) {
        case Kind::File:
            dir_ = std::make_unique<tx::test::TempDir>();
            // txfmCreate truncates or makes the file, opened read-write and shared with nobody.
            EXPECT_EQ(TxFileStreamCreateW(dir_->wfile("table.bin").c_str(), txfmCreate, txfaReadWrite, txfsNone, &h_),
                      TX_OK);
            break;
        case Kind::Memory: EXPECT_EQ(TxMemoryStreamCreate(&h_), TX_OK); break;
        case Kind::Embedded:
            // Starts from buffer_, which has no block and content length 0, and with no callbacks,
            // so the stream allocates the block itself.
            EXPECT_EQ(TxEmbeddedMemoryStreamCreate(&buffer_, 0, nullptr, nullptr, &h_), TX_OK);
            break;
        case Kind::Custom: {
            HTxStream inner = nullptr;
            EXPECT_EQ(TxMemoryStreamCreate(&inner), TX_OK);
            const TxStreamCallbacks callbacks = forwardingCallbacks();
            // Readable, writable and seekable, with the inner memory stream as context; the inner
            // stream is freed through FreeProc.
            EXPECT_EQ(TxCustomStreamCreate(&callbacks, inner, 1, 1, 1, &h_), TX_OK);
            break;
        }
        }
    }
    // Frees the stream first, then the block the embedded kind grew in buffer_, which outlives its
    // stream; for the other kinds buffer_.Data stays null.
    ~EmptyStream()
    {
        TxStreamFree(h_);
        TxFree(buffer_.Data);
    }
    HTxStream get() const { return h_; }

private:
    std::unique_ptr<tx::test::TempDir> dir_;
    // Maximum kMax32, growth delta -1 (doubling), length 0, no data.
    TxBuffer buffer_{kMax32, -1, 0, nullptr};
    HTxStream h_ = nullptr;
};

// ------------------------------------------------- one script, every kind

enum class Op { Write, WriteByte, Read, ReadNullBuffer, ReadByte, SetPosition, Seek, Flush };

// One scripted call with the code and position every kind must produce.
struct Step {
    const char* what;
    Op op;
    std::string bytes;  // written, or expected from a read
    int64_t arg = 0;    // read count, byte value, position, or offset
    int origin = txsoBegin;
    TxResultCode code = TX_OK;
    int64_t position = -1;  // expected position afterwards (-1: not checked)
    int byte = 0;           // expected from ReadByte
};

// Built once on first use and shared by every instance of the suite.
const std::vector<Step>& script()
{
    // Trace: ten bytes, then end-3 gives 7 and ReadByte returns '7'. Reads past the end return
    // what is left. Refused seeks leave the position unchanged. "ab" at 2 makes the content
    // 01ab456789. SetPosition -1 is out of range, while a negative seek is an invalid argument;
    // SetPosition 100 is allowed and reads there return nothing. WriteByte 0x1FF appends 0xFF at
    // 10, and ReadByte later returns 255, kept apart from the -1 of end.
    static const std::vector<Step> steps = {
        {"write ten bytes", Op::Write, "0123456789", 0, 0, TX_OK, 10},
        {"seek back 3 from the end", Op::Seek, "", -3, txsoEnd, TX_OK, 7},
        {"read one byte", Op::ReadByte, "", 0, 0, TX_OK, 8, '7'},
        {"read past the end gives what is left", Op::Read, "89", 5, 0, TX_OK, 10},
        {"read at the end gives nothing", Op::Read, "", 5, 0, TX_OK, 10},
        {"read byte at the end gives -1", Op::ReadByte, "", 0, 0, TX_OK, 10, -1},
        {"seek before the start from the beginning", Op::Seek, "", -1, txsoBegin, TX_ERROR_INVALID_ARGUMENT, 10},
        {"seek before the start from the end", Op::Seek, "", -11, txsoEnd, TX_ERROR_INVALID_ARGUMENT, 10},
        {"seek to the very start from the end", Op::Seek, "", -10, txsoEnd, TX_OK, 0},
        {"seek forward from current", Op::Seek, "", 4, txsoCurrent, TX_OK, 4},
        {"seek back from current", Op::Seek, "", -2, txsoCurrent, TX_OK, 2},
        {"seek before the start from current", Op::Seek, "", -3, txsoCurrent, TX_ERROR_INVALID_ARGUMENT, 2},
        {"overwrite inside", Op::Write, "ab", 0, 0, TX_OK, 4},
        {"seek one past the end", Op::Seek, "", 1, txsoEnd, TX_OK, 11},
        {"read beyond the end", Op::Read, "", 1, 0, TX_OK, 11},
        {"invalid origin", Op::Seek, "", 0, 3, TX_ERROR_INVALID_ARGUMENT, 11},
        {"negative position", Op::SetPosition, "", -1, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE, 11},
        {"position far beyond the end", Op::SetPosition, "", 100, 0, TX_OK, 100},
        {"read far beyond the end", Op::Read, "", 4, 0, TX_OK, 100},
        {"back to the start", Op::SetPosition, "", 0, 0, TX_OK, 0},
        {"read everything", Op::Read, "01ab456789", 64, 0, TX_OK, 10},
        {"append a byte, low 8 bits only", Op::WriteByte, "", 0x1FF, 0, TX_OK, 11},
        {"write nothing", Op::Write, "", 0, 0, TX_OK, 11},
        {"null buffer with a count", Op::ReadNullBuffer, "", 4, 0, TX_ERROR_NULL_ARGUMENT, 11},
        {"flush", Op::Flush, "", 0, 0, TX_OK, 11},
        {"seek to the last byte", Op::Seek, "", -1, txsoEnd, TX_OK, 10},
        {"read the appended byte", Op::ReadByte, "", 0, 0, TX_OK, 11, 0xFF},
    };
    return steps;
}

class EveryKind : public testing::TestWithParam<Kind> {};

TEST_P(EveryKind, OneScriptSameResults)
{
    EmptyStream stream(GetParam());
    const HTxStream h = stream.get();
    // Guards against a failed creation inside EmptyStream before any step uses the handle.
    ASSERT_NE(h, nullptr);
    for (const Step& step : script()) {
        SCOPED_TRACE(step.what);
        TxResultCode code = TX_OK;
        switch (step.op) {
        case Op::Write: code = TxStreamWrite(h, step.bytes.data(), static_cast<uint32_t>(step.bytes.size())); break;
        case Op::WriteByte: code = TxStreamWriteByte(h, static_cast<int>(step.arg)); break;
        case Op::Read: {
            // Sized to the requested count so the read can fill it; count starts at 99 so a call
            // that does not set it shows.
            std::string got(static_cast<std::size_t>(step.arg), '\0');
            uint32_t count = 99;
            code = TxStreamRead(h, got.data(), static_cast<uint32_t>(step.arg), &count);
            if (code == TX_OK) {
                // Only the first count bytes are compared, and only on success.
                EXPECT_EQ(got.substr(0, count), step.bytes);
            }
            break;
        }
        case Op::ReadNullBuffer: {
            uint32_t count = 0;
            code = TxStreamRead(h, nullptr, static_cast<uint32_t>(step.arg), &count);
            break;
        }
        case Op::ReadByte: {
            // 1234 shows whether ReadByte wrote a value; the value is checked even when the step's
            // call fails.
            int value = 1234;
            code = TxStreamReadByte(h, &value);
            EXPECT_EQ(value, step.byte);
            break;
        }
        case Op::SetPosition: code = TxStreamSetPosition(h, step.arg); break;
        case Op::Seek: code = TxStreamSeek(h, step.arg, static_cast<TxSeekOrigin>(step.origin)); break;
        case Op::Flush: code = TxStreamFlush(h); break;
        }
        EXPECT_EQ(code, step.code);
        // Refused steps still name a position, which shows that a failed call leaves the position
        // where it was.
        if (step.position >= 0) {
            EXPECT_EQ(positionOf(h), step.position);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, EveryKind,
                         testing::Values(Kind::File, Kind::Memory, Kind::Embedded, Kind::Custom), kindName);

// Where the kinds differ on purpose: a file fills a gap before a write with
// zeros, a memory stream never does.
TEST(Streams, WriteAfterAGapFillsFilesAndFailsInMemory)
{
    // Each stream gets "abc" and then position 5, leaving a gap at 3 and 4 before the next write.
    EmptyStream file(Kind::File);
    EmptyStream memory(Kind::Memory);
    for (HTxStream h : {file.get(), memory.get()}) {
        ASSERT_EQ(TxStreamWrite(h, "abc", 3), TX_OK);
        ASSERT_EQ(TxStreamSetPosition(h, 5), TX_OK);
    }
    EXPECT_EQ(TxStreamWrite(file.get(), "z", 1), TX_OK);
    // The file write lands at 5, making the content six bytes long: the gap became part of the
    // file.
    EXPECT_EQ(contentLengthOf(file.get()), 6);
    EXPECT_EQ(TxStreamWrite(memory.get(), "z", 1), TX_ERROR_IO);
    EXPECT_EQ(TxStreamWriteByte(memory.get(), 'z'), TX_ERROR_IO);
    // The refused memory writes leave both the position (5) and the content length (3) unchanged.
    EXPECT_EQ(positionOf(memory.get()), 5);
    EXPECT_EQ(contentLengthOf(memory.get()), 3);
}

// ------------------------------------------------------ common checks

TEST(Streams, NullPointersComeFirstThenStateThenCapabilityThenValues)
{
    HTxStream h = nullptr;
    // A stream over a constant buffer is readable but not writable.
    ASSERT_EQ(TxMemoryStreamCreateFromBuffer("abc", 3, &h), TX_OK);  // read-only
    uint32_t count = 0;
    int value = 0;
    int64_t position = 0;

    EXPECT_EQ(TxStreamRead(nullptr, nullptr, 1, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamRead(h, nullptr, 1, nullptr), TX_ERROR_NULL_ARGUMENT);  // pCountRead before pBuffer
    EXPECT_EQ(TxStreamReadByte(h, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamGetPosition(h, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamCanRead(h, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamWrite(nullptr, "x", 1), TX_ERROR_NULL_ARGUMENT);
    // Capability before argument values.
    EXPECT_EQ(TxStreamWrite(h, nullptr, 1), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxStreamWriteByte(h, 1), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxStreamRead(h, nullptr, 0, &count), TX_OK);  // nothing to read needs no buffer
    EXPECT_EQ(count, 0u);

    // After closing, the closed state is reported ahead of both the missing capability and the bad
    // values below.
    ASSERT_EQ(TxStreamClose(h), TX_OK);
    // Closed before capability and before argument values.
    EXPECT_EQ(TxStreamRead(h, nullptr, 1, &count), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamWrite(h, nullptr, 1), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamSetPosition(h, -1), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamSeek(h, 0, static_cast<TxSeekOrigin>(3)), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamReadByte(h, &value), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamGetPosition(h, &position), TX_ERROR_INVALID_OPERATION);
    TxStreamFree(h);
    TxStreamFree(nullptr);  // accepted
}

class ClosedStream : public testing::TestWithParam<Kind> {};

// The stream holds "abc" when closed, so refusals cannot be put down to an empty stream.
TEST_P(ClosedStream, RefusesEverythingButQueriesCloseAndFree)
{
    EmptyStream stream(GetParam());
    const HTxStream h = stream.get();
    ASSERT_EQ(TxStreamWrite(h, "abc", 3), TX_OK);
    ASSERT_EQ(TxStreamClose(h), TX_OK);

    char buffer[4];
    uint32_t count = 0;
    int value = 0;
    int64_t position = 0;
    void* block = nullptr;
    EXPECT_EQ(TxStreamRead(h, buffer, 1, &count), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamReadByte(h, &value), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamWrite(h, "x", 1), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamWriteByte(h, 1), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamGetPosition(h, &position), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamSetPosition(h, 0), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamSeek(h, 0, txsoBegin), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamFlush(h), TX_ERROR_INVALID_OPERATION);
    // Even memory streams refuse to show their buffer once closed.
    EXPECT_EQ(TxMemoryStreamGetBuffer(h, &block), TX_ERROR_INVALID_OPERATION);
    value = 7;
    // 7 is a sentinel: queries still succeed on a closed stream and report 0.
    EXPECT_EQ(TxStreamCanRead(h, &value), TX_OK);
    EXPECT_EQ(value, 0);
    value = 7;
    EXPECT_EQ(TxStreamCanWrite(h, &value), TX_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TxStreamClose(h), TX_OK);  // again: nothing happens
}

// Embedded streams are left out because closing one keeps it open for its outer object.
INSTANTIATE_TEST_SUITE_P(Streams, ClosedStream, testing::Values(Kind::File, Kind::Memory, Kind::Custom), kindName);

TEST(Streams, StreamWithoutSeekingRefusesPositions)
{
    HTxStream inner = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&inner), TX_OK);
    const TxStreamCallbacks callbacks = forwardingCallbacks();
    HTxStream h = nullptr;
    // Readable and writable but not seekable.
    ASSERT_EQ(TxCustomStreamCreate(&callbacks, inner, 1, 1, 0, &h), TX_OK);
    int64_t position = 0;
    EXPECT_EQ(TxStreamGetPosition(h, &position), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxStreamSetPosition(h, -5), TX_ERROR_NOT_SUPPORTED);  // capability before the value
    EXPECT_EQ(TxStreamSeek(h, 0, static_cast<TxSeekOrigin>(7)), TX_ERROR_NOT_SUPPORTED);       // capability before the origin
    EXPECT_EQ(TxStreamWrite(h, "ok", 2), TX_OK);
    EXPECT_EQ(TxStreamFlush(h), TX_OK);  // flushing needs no capability
    TxStreamFree(h);
}

TEST(Streams, NullStreamIsSharedOpenAndEmpty)
{
    // A process-wide handle that accepts and drops writes, keeps its position at 0 whatever is set
    // or sought, and reads nothing.
    const HTxStream h = TxStreamGetNull();
    ASSERT_NE(h, nullptr);
    char buffer[4] = {'#', '#', '#', '#'};
    uint32_t count = 9;
    int value = 0;
    EXPECT_EQ(TxStreamWrite(h, "abc", 3), TX_OK);
    EXPECT_EQ(TxStreamWriteByte(h, 1), TX_OK);
    EXPECT_EQ(TxStreamSetPosition(h, 5), TX_OK);
    EXPECT_EQ(positionOf(h), 0);
    EXPECT_EQ(TxStreamSeek(h, 3, txsoEnd), TX_OK);
    EXPECT_EQ(positionOf(h), 0);
    EXPECT_EQ(TxStreamSeek(h, 0, static_cast<TxSeekOrigin>(3)), TX_ERROR_INVALID_ARGUMENT);  // "origin is invalid" on every kind
    EXPECT_EQ(TxStreamRead(h, buffer, 4, &count), TX_OK);
    EXPECT_EQ(count, 0u);
    // The empty read leaves the buffer as it was and reports a count of 0.
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(TxStreamReadByte(h, &value), TX_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(TxStreamClose(h), TX_OK);
    // Closing and freeing it twice destroys nothing: the same handle is returned afterwards and
    // still reports itself open.
    TxStreamFree(h);
    TxStreamFree(h);
    EXPECT_EQ(TxStreamGetNull(), h);
    EXPECT_EQ(TxStreamCanRead(h, &value), TX_OK);  // still open after close and free
    EXPECT_EQ(value, 1);
    void* block = nullptr;
    // It has no memory block to show.
    EXPECT_EQ(TxMemoryStreamGetBuffer(h, &block), TX_ERROR_INVALID_OPERATION);
}

// --------------------------------------------------------------- files

struct ModeCase {
    const char* name;
    int mode;
    int access;
    bool exists;
    TxResultCode code;
    int64_t position;      // after opening
    const char* content;   // of the file afterwards; nullptr: no file
};

// Each case is a mode and access against an existing or absent file, with the result, the position
// after opening and the file's content afterwards. Failures reported by the system come back as
// TX_ERROR_WIN32. Append on an existing file starts at 5, the length of "hello". txfmCreate
// empties an existing file even with read-only access.
TEST(FileStreams, CreationModesAgainstExistingAndAbsentFiles)
{
    const ModeCase cases[] = {
        {"append, absent", txfmAppend, txfaWrite, false, TX_OK, 0, ""},
        {"append, exists", txfmAppend, txfaWrite, true, TX_OK, 5, "hello"},
        {"create, absent", txfmCreate, txfaReadWrite, false, TX_OK, 0, ""},
        {"create, exists", txfmCreate, txfaReadWrite, true, TX_OK, 0, ""},
        {"create read-only, exists", txfmCreate, txfaRead, true, TX_OK, 0, ""},
        {"create new, absent", txfmCreateNew, txfaReadWrite, false, TX_OK, 0, ""},
        {"create new, exists", txfmCreateNew, txfaReadWrite, true, TX_ERROR_WIN32, 0, "hello"},
        {"open, absent", txfmOpen, txfaRead, false, TX_ERROR_WIN32, 0, nullptr},
        {"open, exists", txfmOpen, txfaRead, true, TX_OK, 0, "hello"},
        {"open or create, absent", txfmOpenOrCreate, txfaReadWrite, false, TX_OK, 0, ""},
        {"open or create, exists", txfmOpenOrCreate, txfaReadWrite, true, TX_OK, 0, "hello"},
        {"truncate, absent", txfmTruncate, txfaWrite, false, TX_ERROR_WIN32, 0, nullptr},
        {"truncate, exists", txfmTruncate, txfaWrite, true, TX_OK, 0, ""},
    };
    tx::test::TempDir dir;
    int n = 0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file so none sees what an earlier case left.
        const std::string name = "mode" + std::to_string(n++) + ".bin";
        if (c.exists)
            writeWholeFile(dir.file(name), "hello");
        HTxStream h = nullptr;
        ASSERT_EQ(TxFileStreamCreateW(dir.wfile(name).c_str(), c.mode, c.access, txfsNone, &h), c.code);
        if (c.code == TX_OK) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(positionOf(h), c.position);
            int canRead = -1, canWrite = -1;
            EXPECT_EQ(TxStreamCanRead(h, &canRead), TX_OK);
            EXPECT_EQ(TxStreamCanWrite(h, &canWrite), TX_OK);
            // The access flags decide the reported capabilities: canRead follows the txfaRead bit
            // and canWrite the txfaWrite bit.
            EXPECT_EQ(canRead, (c.access & txfaRead) ? 1 : 0);
            EXPECT_EQ(canWrite, (c.access & txfaWrite) ? 1 : 0);
            TxStreamFree(h);
        } else {
            EXPECT_EQ(h, nullptr);
        }
        // A null expected content means the failed open must not have created the file.
        if (c.content == nullptr) {
            EXPECT_FALSE(fs::exists(dir.file(name)));
        } else {
            EXPECT_EQ(readWholeFile(dir.file(name)), c.content);
        }
    }
}

// Each case fixes one more argument while the later ones stay invalid (9), so the code shows which
// check runs first: path, out pointer, access (0 and 4 refused), share (4 refused), mode (6 and -1
// refused). Truncate is refused with read-write and with read access, although the mode table
// accepts it with write access.
TEST(FileStreams, ArgumentsAreCheckedInOrder)
{
    tx::test::TempDir dir;
    const std::wstring path = dir.wfile("args.bin");
    HTxStream h = nullptr;
    struct Case {
        const wchar_t* path;
        int mode, access, share;
        HTxStream* out;
        TxResultCode code;
    } cases[] = {
        {nullptr, 9, 9, 9, nullptr, TX_ERROR_NULL_ARGUMENT},  // szPath first
        {path.c_str(), 9, 9, 9, nullptr, TX_ERROR_NULL_ARGUMENT},
        {path.c_str(), 9, 0, 9, &h, TX_ERROR_INVALID_ARGUMENT},  // access before share and mode
        {path.c_str(), 9, 4, 9, &h, TX_ERROR_INVALID_ARGUMENT},
        {path.c_str(), 9, txfaRead, 4, &h, TX_ERROR_INVALID_ARGUMENT},
        {path.c_str(), 6, txfaRead, txfsRead, &h, TX_ERROR_INVALID_ARGUMENT},
        {path.c_str(), -1, txfaRead, txfsRead, &h, TX_ERROR_INVALID_ARGUMENT},
        {path.c_str(), txfmTruncate, txfaReadWrite, txfsNone, &h, TX_ERROR_INVALID_ARGUMENT},
        {path.c_str(), txfmTruncate, txfaRead, txfsNone, &h, TX_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TxFileStreamCreateW(c.path, c.mode, c.access, c.share, c.out), c.code);
    // No case touched the out handle or created the file.
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(fs::exists(dir.file("args.bin")));
    EXPECT_EQ(TxFileStreamCreateA(nullptr, txfmCreate, txfaRead, txfsNone, &h), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxFileStreamOpenReadW(nullptr, &h), TX_ERROR_NULL_ARGUMENT);
    // Mode 17 is refused by the narrow open-for-write helper as well.
    EXPECT_EQ(TxFileStreamOpenWriteA(dir.file("w.bin").c_str(), 17, &h), TX_ERROR_INVALID_ARGUMENT);
}

// Every mode fails with the system's code on a directory path, and the directory is still there
// afterwards.
TEST(FileStreams, DirectoriesAreRefused)
{
    tx::test::TempDir dir;
    const std::wstring path = dir.path().wstring();
    for (int mode : {txfmOpen, txfmOpenOrCreate, txfmAppend, txfmCreate, txfmCreateNew}) {
        SCOPED_TRACE(mode);
        HTxStream h = nullptr;
        // Plain open is tried with read access, the creating modes with write access.
        const int access = mode == txfmOpen ? txfaRead : txfaWrite;
        EXPECT_EQ(TxFileStreamCreateW(path.c_str(), mode, access, txfsRead, &h), TX_ERROR_WIN32);
        EXPECT_EQ(h, nullptr);
    }
    HTxStream h = nullptr;
    EXPECT_EQ(TxFileStreamOpenReadA(dir.path().string().c_str(), &h), TX_ERROR_WIN32);
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST(FileStreams, NarrowNamesAreBytesAndWideNamesAreUtf8)
{
    tx::test::TempDir dir;
    // The wide name and the UTF-8 bytes of it name the same file.
    const std::wstring wide = dir.path().wstring() + L"/caf\u00e9.bin";
    HTxStream h = nullptr;
    ASSERT_EQ(TxFileStreamOpenWriteW(wide.c_str(), txfmCreateNew, &h), TX_OK);
    ASSERT_EQ(TxStreamWrite(h, "w", 1), TX_OK);
    TxStreamFree(h);
    EXPECT_EQ(readWholeFile(dir.file("caf\xc3\xa9.bin")), "w");
    ASSERT_EQ(TxFileStreamOpenReadA(dir.file("caf\xc3\xa9.bin").c_str(), &h), TX_OK);
    int value = 0;
    EXPECT_EQ(TxStreamReadByte(h, &value), TX_OK);
    EXPECT_EQ(value, 'w');
    TxStreamFree(h);

    // A narrow name that is not UTF-8 reaches the system unchanged: it makes
    // a file of its own instead of cutting the UTF-8 one.
    const std::string latin1 = dir.file("caf\xe9.bin");
    ASSERT_EQ(TxFileStreamOpenWriteA(latin1.c_str(), txfmCreate, &h), TX_OK);
    TxStreamFree(h);
    EXPECT_TRUE(fs::exists(fs::path(latin1)));
    // The UTF-8 file still holds its byte, so the non-UTF-8 narrow name did not reach it.
    EXPECT_EQ(readWholeFile(dir.file("caf\xc3\xa9.bin")), "w");
}

// Wide names that are not Unicode text would become U+FFFD (a lone surrogate)
// or the code point a pair encodes, and so reach the file of another name:
// they fail as the system fails a bad name, and nothing is created.
TEST(FileStreams, WideNamesThatAreNotUnicodeTextFail)
{
    // Two valid names first: one containing U+FFFD itself and one with a code point beyond U+FFFF
    // in a single wide character; both must succeed.
    tx::test::TempDir dir;
    const std::wstring folder = dir.path().wstring() + L"/";
    const std::wstring replaced = folder + L"a\uFFFD.bin";
    HTxStream h = nullptr;
    ASSERT_EQ(TxFileStreamOpenWriteW(replaced.c_str(), txfmCreateNew, &h), TX_OK);
    ASSERT_EQ(TxStreamWrite(h, "w", 1), TX_OK);
    TxStreamFree(h);
    const std::wstring emoji = folder + std::wstring(1, wchar_t(0x1F600)) + L".bin";
    ASSERT_EQ(TxFileStreamOpenWriteW(emoji.c_str(), txfmCreateNew, &h), TX_OK);
    TxStreamFree(h);

    // A lone high surrogate, a lone low surrogate, a surrogate pair as two wide characters, and a
    // value beyond U+10FFFF. The pair failing shows each wide character is taken as one code
    // point, not a UTF-16 unit.
    const std::wstring bad[] = {
        folder + L"a" + std::wstring(1, wchar_t(0xD800)) + L".bin",
        folder + L"a" + std::wstring(1, wchar_t(0xDFFF)) + L".bin",
        folder + std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)} + L".bin",
        folder + std::wstring(1, wchar_t(0x110000)) + L".bin",
    };
    for (const std::wstring& name : bad) {
        for (int mode : {txfmOpen, txfmOpenOrCreate, txfmCreate, txfmCreateNew}) {
            h = nullptr;
            const int access = mode == txfmOpen ? txfaRead : txfaWrite;
            EXPECT_EQ(TxFileStreamCreateW(name.c_str(), mode, access, txfsNone, &h), TX_ERROR_WIN32) << mode;
            EXPECT_EQ(h, nullptr);
        }
    }
    // Only the two files from the setup may exist after the bad names.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2u) << "no other file was made";
    EXPECT_EQ(readWholeFile(dir.file("a\xEF\xBF\xBD.bin")), "w") << "the U+FFFD file was not cut";
}

TEST(FileStreams, AppendWritesAtTheEnd)
{
    tx::test::TempDir dir;
    writeWholeFile(dir.file("log.txt"), "one,");
    HTxStream h = nullptr;
    ASSERT_EQ(TxFileStreamOpenWriteW(dir.wfile("log.txt").c_str(), txfmAppend, &h), TX_OK);
    // Append starts at the end of the existing "one,", position 4.
    EXPECT_EQ(positionOf(h), 4);
    int canRead = 1;
    EXPECT_EQ(TxStreamCanRead(h, &canRead), TX_OK);
    EXPECT_EQ(canRead, 0);  // append opens for writing only
    ASSERT_EQ(TxStreamWrite(h, "two", 3), TX_OK);
    char c = 0;
    uint32_t count = 0;
    // An append stream cannot be read, and the call reports the missing capability.
    EXPECT_EQ(TxStreamRead(h, &c, 1, &count), TX_ERROR_NOT_SUPPORTED);
    TxStreamFree(h);
    EXPECT_EQ(readWholeFile(dir.file("log.txt")), "one,two");
}

TEST(FileStreams, ShareModesAreHonouredWithinTheProcess)
{
    tx::test::TempDir dir;
    const std::wstring path = dir.wfile("shared.bin");
    HTxStream writer = nullptr, reader1 = nullptr, reader2 = nullptr;
    // The write helper shares nothing, so a reader cannot open the file until the writer is freed.
    ASSERT_EQ(TxFileStreamOpenWriteW(path.c_str(), txfmCreate, &writer), TX_OK);  // shares nothing
    EXPECT_EQ(TxFileStreamOpenReadW(path.c_str(), &reader1), TX_ERROR_WIN32);
    TxStreamFree(writer);

    // Readers share reading with each other but not writing, so a writer is refused while they are
    // open.
    ASSERT_EQ(TxFileStreamOpenReadW(path.c_str(), &reader1), TX_OK);  // readers share reading
    ASSERT_EQ(TxFileStreamOpenReadW(path.c_str(), &reader2), TX_OK);
    EXPECT_EQ(TxFileStreamOpenWriteW(path.c_str(), txfmOpen, &writer), TX_ERROR_WIN32);
    // Closing without freeing releases the file as well.
    EXPECT_EQ(TxStreamClose(reader1), TX_OK);
    TxStreamFree(reader2);
    // With reader1 closed and reader2 freed, a writer and a reader that both share read-write can
    // open together.
    EXPECT_EQ(TxFileStreamCreateW(path.c_str(), txfmOpen, txfaWrite, txfsReadWrite, &writer), TX_OK);
    EXPECT_EQ(TxFileStreamCreateW(path.c_str(), txfmOpen, txfaRead, txfsReadWrite, &reader2), TX_OK);
    // reader1 was only closed, so its handle still needs freeing.
    TxStreamFree(reader1);
    TxStreamFree(reader2);
    TxStreamFree(writer);
}

TEST(FileStreams, FullDeviceGivesShortWrite)
{
    // /dev/full opens, but every write to it fails for lack of space; systems without it skip the
    // test.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    HTxStream h = nullptr;
    ASSERT_EQ(TxFileStreamCreateA("/dev/full", txfmOpen, txfaWrite, txfsReadWrite, &h), TX_OK);
    // Both the block write and the byte write are short writes, reported as TX_ERROR_IO, while the
    // flush afterwards succeeds.
    EXPECT_EQ(TxStreamWrite(h, "abc", 3), TX_ERROR_IO);
    EXPECT_EQ(TxStreamWriteByte(h, 'a'), TX_ERROR_IO);
    EXPECT_EQ(TxStreamFlush(h), TX_OK);
    TxStreamFree(h);
}

TEST(FileStreams, LargeBlocksRoundTrip)
{
    tx::test::TempDir dir;
    // Three MiB plus 7 is odd, so the size is not a multiple of any power-of-two block. The byte
    // pattern i * 131 + 7 wraps every 256 bytes, so a misplaced block shows.
    std::vector<uint8_t> data(3 * 1024 * 1024 + 7);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    HTxStream h = nullptr;
    ASSERT_EQ(TxFileStreamOpenWriteA(dir.file("big.bin").c_str(), txfmCreateNew, &h), TX_OK);
    ASSERT_EQ(TxStreamWrite(h, data.data(), static_cast<uint32_t>(data.size())), TX_OK);
    EXPECT_EQ(TxStreamFlush(h), TX_OK);
    TxStreamFree(h);
    ASSERT_EQ(TxFileStreamOpenReadA(dir.file("big.bin").c_str(), &h), TX_OK);
    // Ten spare bytes: one read call must return exactly the file's length, proving it stopped at
    // the end.
    std::vector<uint8_t> back(data.size() + 10);
    uint32_t count = 0;
    ASSERT_EQ(TxStreamRead(h, back.data(), static_cast<uint32_t>(back.size()), &count), TX_OK);
    EXPECT_EQ(count, data.size());
    back.resize(count);
    EXPECT_EQ(back, data);
    TxStreamFree(h);
}

// -------------------------------------------------------- memory streams

TEST(MemoryStreams, GrowsByteByByteAndDetachesWithoutCopy)
{
    HTxStream h = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&h), TX_OK);
    // Seventeen single-byte writes; the pointer shown afterwards must be the very block that
    // detaching hands over.
    for (int i = 0; i < 17; ++i)
        ASSERT_EQ(TxStreamWriteByte(h, 'a' + i), TX_OK);
    void* visible = nullptr;
    ASSERT_EQ(TxMemoryStreamGetBuffer(h, &visible), TX_OK);

    void* block = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(TxMemoryStreamDetachBuffer(h, &block, &length), TX_OK);
    EXPECT_EQ(block, visible);  // handed over, not copied
    EXPECT_EQ(length, 17u);
    EXPECT_EQ(std::string(static_cast<char*>(block), length), "abcdefghijklmnopq");
    TxFree(block);

    int canRead = 1;
    EXPECT_EQ(TxStreamCanRead(h, &canRead), TX_OK);
    EXPECT_EQ(canRead, 0);  // detaching closes
    EXPECT_EQ(TxMemoryStreamDetachBuffer(h, &block, &length), TX_ERROR_INVALID_OPERATION);
    TxStreamFree(h);  // the block is the caller's now: nothing freed twice
}

TEST(MemoryStreams, DetachChecksItsArgumentsAndTheStream)
{
    void* block = nullptr;
    uint32_t length = 0;
    HTxStream h = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&h), TX_OK);
    // Each null argument, out pointers or handle, is refused as null in any combination.
    EXPECT_EQ(TxMemoryStreamDetachBuffer(nullptr, nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemoryStreamDetachBuffer(h, nullptr, &length), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemoryStreamDetachBuffer(h, &block, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemoryStreamDetachBuffer(nullptr, &block, &length), TX_ERROR_NULL_ARGUMENT);
    TxStreamFree(h);

    char fixed[4] = {};
    ASSERT_EQ(TxMemoryStreamCreateFromBufferWritable(fixed, 4, &h), TX_OK);
    EXPECT_EQ(TxMemoryStreamDetachBuffer(h, &block, &length), TX_ERROR_INVALID_OPERATION);  // not its own
    EXPECT_EQ(TxMemoryStreamGetBuffer(h, &block), TX_ERROR_INVALID_OPERATION);             // not visible
    TxStreamFree(h);

    // The null stream has no block to hand over, and block is null afterwards.
    EXPECT_EQ(TxMemoryStreamDetachBuffer(TxStreamGetNull(), &block, &length), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(block, nullptr);

    // A caller's block handed over with ownsData is the stream's to give away.
    void* owned = nullptr;
    ASSERT_EQ(TxAlloc(3, &owned), TX_OK);
    std::memcpy(owned, "xyz", 3);
    // The stream is given ownership of the caller's TxAlloc block, so it may hand that same block
    // back on detach.
    ASSERT_EQ(TxMemoryStreamCreateFromBufferEx(owned, 3, 0, 1, 1, &h), TX_OK);
    ASSERT_EQ(TxMemoryStreamDetachBuffer(h, &block, &length), TX_OK);
    EXPECT_EQ(block, owned);
    EXPECT_EQ(length, 3u);
    // The detached block is freed by the caller with TxFree; freeing the stream afterwards must
    // not free it again.
    TxFree(block);
    TxStreamFree(h);
}

TEST(MemoryStreams, OwnedCallerBlockIsFreedWithTheStream)
{
    void* owned = nullptr;
    ASSERT_EQ(TxAlloc(8, &owned), TX_OK);
    HTxStream h = nullptr;
    ASSERT_EQ(TxMemoryStreamCreateFromBufferEx(owned, 8, 1, 1, 0, &h), TX_OK);
    TxStreamFree(h);  // the sanitizer build reports a leak if not
}

TEST(MemoryStreams, CallersBlockIsReadAndNeverGrown)
{
    // Ten bytes with no terminator; the stream must not read past them.
    const char text[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    HTxStream h = nullptr;
    ASSERT_EQ(TxMemoryStreamCreateFromBuffer(text, 10, &h), TX_OK);
    char got[16];
    uint32_t count = 0;
    int value = 0;
    // A read of 16 returns the ten bytes, the next returns 0, and ReadByte then returns -1 for
    // end.
    ASSERT_EQ(TxStreamRead(h, got, 16, &count), TX_OK);
    EXPECT_EQ(std::string(got, count), std::string(text, 10));
    ASSERT_EQ(TxStreamRead(h, got, 16, &count), TX_OK);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(TxStreamReadByte(h, &value), TX_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(TxStreamWrite(h, "x", 1), TX_ERROR_NOT_SUPPORTED);
    TxStreamFree(h);

    char block[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_EQ(TxMemoryStreamCreateFromBufferWritable(block, 10, &h), TX_OK);
    // Eleven bytes cannot fit in the ten-byte block, so the whole write is refused: position 0 and
    // block content unchanged.
    EXPECT_EQ(TxStreamWrite(h, "ABCDEFGHIJK", 11), TX_ERROR_INVALID_OPERATION);  // cannot grow
    EXPECT_EQ(positionOf(h), 0);
    EXPECT_EQ(block[0], '0');  // a write that cannot happen changes nothing
    // End minus 4 is position 6, so "WXYZ" fills 6 to 9 exactly.
    ASSERT_EQ(TxStreamSeek(h, -4, txsoEnd), TX_OK);
    EXPECT_EQ(TxStreamWrite(h, "WXYZ", 4), TX_OK);  // fits exactly
    EXPECT_EQ(std::string(block, 10), "012345WXYZ");
    // At position 10 there is no room even for one byte.
    EXPECT_EQ(TxStreamWriteByte(h, '!'), TX_ERROR_INVALID_OPERATION);
    TxStreamFree(h);

    // A null block is refused when the length is 1, but with length 0 it makes an empty view that
    // cannot be written.
    EXPECT_EQ(TxMemoryStreamCreateFromBufferEx(nullptr, 1, 0, 0, 0, &h), TX_ERROR_NULL_ARGUMENT);
    ASSERT_EQ(TxMemoryStreamCreateFromBufferEx(nullptr, 0, 1, 0, 1, &h), TX_OK);  // empty view
    EXPECT_EQ(TxStreamWriteByte(h, 1), TX_ERROR_INVALID_OPERATION);
    TxStreamFree(h);
}

TEST(MemoryStreams, CreateExLimits)
{
    // Sentinel to show the out handle is left alone on failure.
    HTxStream h = reinterpret_cast<HTxStream>(0x1);
    // A first capacity larger than the second is invalid.
    EXPECT_EQ(TxMemoryStreamCreateEx(20, 10, -1, &h), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(h, reinterpret_cast<HTxStream>(0x1));  // untouched on failure
    EXPECT_EQ(TxMemoryStreamCreateEx(20, 10, -1, nullptr), TX_ERROR_INVALID_ARGUMENT);  // capacities first
    // With valid capacities, the null out pointer is the next check.
    EXPECT_EQ(TxMemoryStreamCreateEx(0, 10, -1, nullptr), TX_ERROR_NULL_ARGUMENT);

    // Both raised to 16: sixteen bytes fit, the seventeenth does not.
    ASSERT_EQ(TxMemoryStreamCreateEx(5, 10, -1, &h), TX_OK);
    const std::string sixteen(16, 's');
    ASSERT_EQ(TxStreamWrite(h, sixteen.data(), 16), TX_OK);
    // The seventeenth byte exceeds the 16-byte limit and is refused; position and content length
    // stay 16.
    EXPECT_EQ(TxStreamWriteByte(h, 'x'), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(positionOf(h), 16);
    EXPECT_EQ(contentLengthOf(h), 16);
    TxStreamFree(h);

    // A starting capacity of 1000 is no limit: 5000 bytes still fit.
    ASSERT_EQ(TxMemoryStreamCreateWithCapacity(1000, &h), TX_OK);
    const std::string big(5000, 'b');
    EXPECT_EQ(TxStreamWrite(h, big.data(), 5000), TX_OK);
    TxStreamFree(h);
}

// The growth rule at its edges, in the arithmetic that buffers and lists share.
TEST(BufferGrowth, RuleAtTheEdges)
{
    using tx::GrowthOutcome;
    // One call of the growth rule: current capacity, maximum, delta and required size, with the
    // expected outcome and new capacity.
    struct Case {
        const char* what;
        uint64_t current, maximum;
        int32_t delta;
        uint64_t required;
        GrowthOutcome outcome;
        uint64_t target;
    } cases[] = {
        {"fits", 16, kMax32, -1, 16, GrowthOutcome::Fits, 16},
        {"doubles", 16, kMax32, -1, 17, GrowthOutcome::Grow, 32},
        {"adds half", 16, kMax32, -2, 17, GrowthOutcome::Grow, 24},
        {"adds a quarter", 16, kMax32, -4, 17, GrowthOutcome::Grow, 20},
        {"steps stay those of the entry size", 16, kMax32, -1, 100, GrowthOutcome::Grow, 112},
        {"fixed step", 16, kMax32, 10, 17, GrowthOutcome::Grow, 26},
        {"fixed step twice", 16, kMax32, 10, 37, GrowthOutcome::Grow, 46},
        {"never below 16", 0, kMax32, -1, 1, GrowthOutcome::Grow, 16},
        {"zero step grows to what is needed", 16, kMax32, -100, 17, GrowthOutcome::Grow, 17},
        {"zero step, far", 16, kMax32, -100, 1000, GrowthOutcome::Grow, 1000},
        {"most negative delta", 16, kMax32, INT32_MIN, 40, GrowthOutcome::Grow, 40},
        {"not growable", 16, kMax32, 0, 17, GrowthOutcome::NotGrowable, 16},
        {"beyond the maximum", 16, 16, -1, 17, GrowthOutcome::TooLarge, 16},
        {"clamped to the maximum when the data fits", 16, 20, -1, 17, GrowthOutcome::Grow, 20},
        {"at 2^31 doubling is clamped, not wrapped", 1ull << 31, kMax32, -1, (1ull << 31) + 1, GrowthOutcome::Grow, kMax32},
        {"the last byte of 32 bits", 3000000000ull, kMax32, -1, kMax32, GrowthOutcome::Grow, kMax32},
        {"past 32 bits", kMax32, kMax32, -1, 1ull << 32, GrowthOutcome::TooLarge, kMax32},
        {"list of 2^30 doubles to the int32 limit", 1ull << 30, 0x7FFFFFFF, -1, (1ull << 30) + 1, GrowthOutcome::Grow, 0x7FFFFFFF},
        {"large fixed step clamped", 16, 1000, 0x7FFFFFFF, 17, GrowthOutcome::Grow, 1000},
    };
    // As the cases show, a negative delta -n sets a step of current/n, computed once and added
    // until required fits: 16 and -1 need 100, so 16 + 6*16 = 112. A positive delta is the step
    // itself: 16 + 3*10 = 46 covers 37. A step of 0 grows to exactly required, and delta 0 means
    // not growable. The minimum is 16, and targets are clamped to the maximum while required fits.
    // Refusals keep target equal to current.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tx::GrowthPlan plan = tx::planGrowth(c.current, c.maximum, c.delta, c.required);
        EXPECT_EQ(plan.outcome, c.outcome);
        EXPECT_EQ(plan.target, c.target);
    }
}

// Embedded streams show their buffer, so the growth of a real stream can be watched.
struct Observer {
    // CanGrow allows any length up to this value.
    int64_t allowUpTo = INT64_MAX;
    // Lengths passed to CanGrow and to LengthChanged, in call order.
    std::vector<int64_t> asked, told;
    // Returned by Release; 0 keeps the stream alive.
    int releaseAnswer = 1;
    int releases = 0;
};

TxEmbeddedStreamCallbacks observerCallbacks()
{
    TxEmbeddedStreamCallbacks c{};
    // Records each asked length and answers 1 or 0 against allowUpTo.
    c.CanGrow = [](int64_t newLength, void* ctx) {
        auto* o = static_cast<Observer*>(ctx);
        o->asked.push_back(newLength);
        return newLength <= o->allowUpTo ? 1 : 0;
    };
    c.LengthChanged = [](int64_t newLength, void* ctx) { static_cast<Observer*>(ctx)->told.push_back(newLength); };
    c.Release = [](void* ctx) {
        auto* o = static_cast<Observer*>(ctx);
        ++o->releases;
        return o->releaseAnswer;
    };
    return c;
}

TEST(EmbeddedMemoryStreams, GrowsTheOuterBufferAndReports)
{
    // No block yet: the embedded stream allocates it inside this outer TxBuffer.
    TxBuffer buffer{kMax32, -1, 0, nullptr};
    Observer observer;
    const TxEmbeddedStreamCallbacks callbacks = observerCallbacks();
    HTxStream h = nullptr;
    ASSERT_EQ(TxEmbeddedMemoryStreamCreate(&buffer, 0, &callbacks, &observer, &h), TX_OK);

    ASSERT_EQ(TxStreamWriteByte(h, 'a'), TX_OK);
    // The first byte gets the 16-byte minimum block; the seventeenth doubles it to 32.
    EXPECT_EQ(buffer.Length, 16u);
    for (int i = 1; i < 17; ++i)
        ASSERT_EQ(TxStreamWriteByte(h, 'a' + i), TX_OK);
    EXPECT_EQ(buffer.Length, 32u);
    // LengthChanged ran once per appended byte, with the new content length, 17 last.
    EXPECT_EQ(observer.told.size(), 17u);
    EXPECT_EQ(observer.told.back(), 17);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data), 17), "abcdefghijklmnopq");

    // Overwriting inside asks nothing and tells nothing.
    ASSERT_EQ(TxStreamSetPosition(h, 2), TX_OK);
    ASSERT_EQ(TxStreamWrite(h, "CD", 2), TX_OK);
    // Overwriting inside the content neither asks CanGrow nor reports a length.
    EXPECT_EQ(observer.asked.size(), 17u);

    // A refusal leaves everything as it was.
    observer.allowUpTo = 17;
    ASSERT_EQ(TxStreamSeek(h, 0, txsoEnd), TX_OK);
    // Growing to 19 is refused by CanGrow and reported as TX_ERROR_OVERFLOW; position, length and
    // reports stay as they were.
    EXPECT_EQ(TxStreamWrite(h, "xy", 2), TX_ERROR_OVERFLOW);
    EXPECT_EQ(positionOf(h), 17);
    EXPECT_EQ(contentLengthOf(h), 17);
    EXPECT_EQ(observer.told.size(), 17u);

    void* data = nullptr;
    EXPECT_EQ(TxMemoryStreamGetBuffer(h, &data), TX_OK);
    EXPECT_EQ(data, buffer.Data);
    uint32_t length = 0;
    EXPECT_EQ(TxMemoryStreamDetachBuffer(h, &data, &length), TX_ERROR_INVALID_OPERATION);  // not its own

    EXPECT_EQ(TxStreamClose(h), TX_OK);
    int canWrite = 0;
    EXPECT_EQ(TxStreamCanWrite(h, &canWrite), TX_OK);
    EXPECT_EQ(canWrite, 1);  // stays open for its outer object

    observer.releaseAnswer = 0;
    // Release answers 0, so this free only drops a reference and the handle stays usable.
    TxStreamFree(h);  // kept alive
    EXPECT_EQ(observer.releases, 1);
    // allowUpTo is still 17, so appending stays refused.
    EXPECT_EQ(TxStreamWriteByte(h, 'q'), TX_ERROR_OVERFLOW);  // still usable, still refused
    observer.releaseAnswer = 1;
    // Now Release answers 1 and the stream goes, while the block stays with the outer buffer for
    // the caller to free.
    TxStreamFree(h);
    EXPECT_EQ(observer.releases, 2);
    EXPECT_NE(buffer.Data, nullptr);  // the outer object's block survives
    TxFree(buffer.Data);
}

TEST(EmbeddedMemoryStreams, SizesTheBlockForWhereTheWriteEnds)
{
    void* data = nullptr;
    ASSERT_EQ(TxAlloc(16, &data), TX_OK);
    std::memset(data, '.', 16);
    // A caller's 16-byte block, filled with dots, of which the stream is told 12 bytes are
    // content.
    TxBuffer buffer{kMax32, -1, 16, static_cast<uint8_t*>(data)};
    HTxStream h = nullptr;
    ASSERT_EQ(TxEmbeddedMemoryStreamCreate(&buffer, 12, nullptr, nullptr, &h), TX_OK);
    // Ends at 16 although content (12) + count (8) is 20: no growth needed.
    ASSERT_EQ(TxStreamSetPosition(h, 8), TX_OK);
    // The write covers 8 to 15: 12 + 8 would be 20, but only the end position 16 counts, which
    // fits the block.
    ASSERT_EQ(TxStreamWrite(h, "ABCDEFGH", 8), TX_OK);
    EXPECT_EQ(buffer.Length, 16u);
    EXPECT_EQ(contentLengthOf(h), 16);
    TxStreamFree(h);

    // A step of 0 (delta -1000 on 16 bytes) grows to exactly what is needed.
    buffer.GrowthDelta = -1000;
    // The same outer buffer, now holding 16 content bytes in its 16-byte block, reused for a
    // second stream.
    ASSERT_EQ(TxEmbeddedMemoryStreamCreate(&buffer, 16, nullptr, nullptr, &h), TX_OK);
    ASSERT_EQ(TxStreamSeek(h, 0, txsoEnd), TX_OK);
    ASSERT_EQ(TxStreamWrite(h, "z", 1), TX_OK);
    // A step of 0 grows to exactly 17, then to 117 for the hundred more.
    EXPECT_EQ(buffer.Length, 17u);
    const std::string more(100, 'm');
    ASSERT_EQ(TxStreamWrite(h, more.data(), 100), TX_OK);
    EXPECT_EQ(buffer.Length, 117u);

    // Clamped to MaxLength while the data fits, refused beyond it.
    buffer.GrowthDelta = -1;
    buffer.MaxLength = 150;
    // The content needs 137; doubling 117 would give 234, so the block is clamped to the maximum
    // of 150.
    ASSERT_EQ(TxStreamWrite(h, more.data(), 20), TX_OK);  // 137 needed, 234 would be the step
    EXPECT_EQ(buffer.Length, 150u);
    ASSERT_EQ(TxStreamWrite(h, more.data(), 13), TX_OK);  // exactly full
    // At 150 the block cannot grow, and the refusal is out of range, unlike the CanGrow refusal
    // above.
    EXPECT_EQ(TxStreamWriteByte(h, 'x'), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(contentLengthOf(h), 150);
    TxStreamFree(h);
    TxFree(buffer.Data);
}

TEST(EmbeddedMemoryStreams, ArgumentChecks)
{
    // Length 8 with no block.
    TxBuffer buffer{kMax32, -1, 8, nullptr};
    HTxStream h = nullptr;
    EXPECT_EQ(TxEmbeddedMemoryStreamCreate(nullptr, 0, nullptr, nullptr, &h), TX_ERROR_NULL_ARGUMENT);
    // A positive block length without data is refused as a null argument.
    EXPECT_EQ(TxEmbeddedMemoryStreamCreate(&buffer, 0, nullptr, nullptr, &h), TX_ERROR_NULL_ARGUMENT);  // no Data
    buffer.Length = 0;
    // Content length 1 does not fit in a zero-length block.
    EXPECT_EQ(TxEmbeddedMemoryStreamCreate(&buffer, 1, nullptr, nullptr, &h), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxEmbeddedMemoryStreamCreate(&buffer, 0, nullptr, nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    // None of the failed calls set the out handle.
    EXPECT_EQ(h, nullptr);
}

// ------------------------------------------------------ callback streams

struct Recorder {
    // IsOpenProc reports this, so the test can open or close the stream behind the API's back.
    bool open = true;
    int closes = 0, frees = 0, releases = 0;
    int releaseAnswer = 1;
    // The code ReadProc returns, passed up by TxStreamRead.
    int readResult = 0;
    int64_t lastOffset = 0;
    int lastOrigin = -1;
    uint32_t lastCount = 0;
};

TxStreamCallbacks recorderCallbacks()
{
    TxStreamCallbacks c{};
    c.IsOpenProc = [](void* ctx) { return static_cast<Recorder*>(ctx)->open ? 1 : 0; };
    c.CloseProc = [](void* ctx) {
        auto* r = static_cast<Recorder*>(ctx);
        ++r->closes;
        r->open = false;
        return 0;
    };
    c.FreeProc = [](void* ctx) {
        ++static_cast<Recorder*>(ctx)->frees;
        return 0;
    };
    c.Release = [](void* ctx) {
        auto* r = static_cast<Recorder*>(ctx);
        ++r->releases;
        return r->releaseAnswer;
    };
    // Reports half the requested count as read, so forwarding of both the count and the result can
    // be checked.
    c.ReadProc = [](void* ctx, void*, uint32_t count, uint32_t* pCountRead) {
        auto* r = static_cast<Recorder*>(ctx);
        r->lastCount = count;
        *pCountRead = count / 2;
        return r->readResult;
    };
    c.SeekProc = [](void* ctx, int64_t offset, int origin) {
        auto* r = static_cast<Recorder*>(ctx);
        r->lastOffset = offset;
        r->lastOrigin = origin;
        return 1;  // positive results count as success
    };
    return c;
}

TEST(CallbackStreams, ForwardCheckedCallsAndPassFailuresUp)
{
    Recorder r;
    const TxStreamCallbacks callbacks = recorderCallbacks();
    HTxStream h = nullptr;
    // Null callbacks and a null out pointer are each refused.
    EXPECT_EQ(TxCustomStreamCreate(nullptr, &r, 1, 0, 1, &h), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxCustomStreamCreate(&callbacks, &r, 1, 0, 1, nullptr), TX_ERROR_NULL_ARGUMENT);
    // Readable and seekable but not writable.
    ASSERT_EQ(TxCustomStreamCreate(&callbacks, &r, 1, 0, 1, &h), TX_OK);

    char buffer[10];
    uint32_t count = 0;
    ASSERT_EQ(TxStreamRead(h, buffer, 10, &count), TX_OK);
    EXPECT_EQ(r.lastCount, 10u);
    // Ten were requested and the callback reported five, passed through unchanged.
    EXPECT_EQ(count, 5u);
    r.readResult = TX_ERROR_INVALID_FORMAT;
    // A nonzero callback result becomes the call's code.
    EXPECT_EQ(TxStreamRead(h, buffer, 10, &count), TX_ERROR_INVALID_FORMAT);

    // Offset and origin reach SeekProc unchanged, and its positive return is turned into TX_OK.
    EXPECT_EQ(TxStreamSeek(h, -3, txsoEnd), TX_OK);
    EXPECT_EQ(r.lastOffset, -3);
    EXPECT_EQ(r.lastOrigin, txsoEnd);
    EXPECT_EQ(TxStreamSeek(h, 0, static_cast<TxSeekOrigin>(5)), TX_ERROR_INVALID_ARGUMENT);  // checked before the callback
    EXPECT_EQ(r.lastOrigin, txsoEnd);

    // Missing procedures: not implemented. Capabilities are checked first.
    int value = 0;
    int64_t position = 0;
    // With no procedure for a call the stream is capable of, the result is not implemented;
    // writing fails earlier because the stream is not writable.
    EXPECT_EQ(TxStreamReadByte(h, &value), TX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(TxStreamGetPosition(h, &position), TX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(TxStreamSetPosition(h, 1), TX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(TxStreamFlush(h), TX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(TxStreamWrite(h, "x", 1), TX_ERROR_NOT_SUPPORTED);

    // The procedure decides whether the stream is open.
    r.open = false;
    // IsOpenProc returning false makes the stream count as closed: calls are refused and CanRead
    // reports 0.
    EXPECT_EQ(TxStreamRead(h, buffer, 10, &count), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxStreamCanRead(h, &value), TX_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TxStreamClose(h), TX_OK);
    EXPECT_EQ(r.closes, 0);  // already closed: CloseProc is not called
    r.open = true;
    EXPECT_EQ(TxStreamClose(h), TX_OK);
    EXPECT_EQ(r.closes, 1);

    // Release answering 0 keeps the stream, so FreeProc is not called.
    r.releaseAnswer = 0;
    TxStreamFree(h);
    EXPECT_EQ(r.releases, 1);
    EXPECT_EQ(r.frees, 0);  // kept alive
    r.releaseAnswer = 1;
    TxStreamFree(h);
    EXPECT_EQ(r.releases, 2);
    EXPECT_EQ(r.frees, 1);
}

TEST(CallbackStreams, FreeClosesAnOpenStreamFirst)
{
    Recorder r;
    const TxStreamCallbacks callbacks = recorderCallbacks();
    HTxStream h = nullptr;
    ASSERT_EQ(TxCustomStreamCreate(&callbacks, &r, 1, 1, 1, &h), TX_OK);
    // Freeing a stream that IsOpenProc reports open calls CloseProc before FreeProc, each once.
    TxStreamFree(h);
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(r.frees, 1);
}

}  // namespace
