#include "sample_fixtures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include <wx/datetime.h>
#include <wx/utils.h>

#include <sys/stat.h>

#include "ModelDatabase.h"
#include "set_aside_names.h"

extern char** environ;

namespace {

using namespace sampletest;

// Builds database files byte by byte, independently of the code under test.
struct FileBuilder {
    std::vector<uint8_t> bytes;
    FileBuilder& I32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    FileBuilder& Bytes(std::initializer_list<uint8_t> list)
    {
        bytes.insert(bytes.end(), list);
        return *this;
    }
    // A record with an ASCII name.
    FileBuilder& Record(const std::string& name, const std::vector<uint8_t>& blob)
    {
        I32(static_cast<int32_t>(2 * name.size()));
        for (char c : name)
            Bytes({static_cast<uint8_t>(c), 0});
        I32(static_cast<int32_t>(blob.size()));
        bytes.insert(bytes.end(), blob.begin(), blob.end());
        return *this;
    }
};

class CountingListener final : public IDatabaseChangedListener, public IDatabaseCheckedChangedListener {
public:
    void DatabaseChanged() override { ++changed; }
    void CheckedChanged(int, bool) override {}
    void RecordRemoved(int index) override { removed.push_back(index); }
    int changed = 0;
    std::vector<int> removed;
};

class ModelDatabaseTest : public SampleTest {
protected:
    std::vector<fs::path> FolderEntries() const
    {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(DatabaseFile().parent_path()))
            entries.push_back(entry.path().filename());
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    std::vector<fs::path> BadFiles() const
    {
        std::vector<fs::path> bad;
        for (const fs::path& name : FolderEntries())
            if (name.string().rfind("Database.db.bad-", 0) == 0)
                bad.push_back(DatabaseFile().parent_path() / name);
        return bad;
    }
    std::vector<fs::path> TakeSetAsideNames(int lastCounter) const
    {
        return sampletest::TakeSetAsideNames(DatabaseFile(), lastCounter);
    }
};

const std::vector<uint8_t> kBlobA = {1, 2, 3};
const std::vector<uint8_t> kBlobB = {9, 8, 7, 6, 5};

TEST_F(ModelDatabaseTest, BoxRecordHasTheGoldenBytes)
{
    {
        ModelDatabase db;
        EXPECT_EQ(db.GetCount(), 0);
        ASSERT_TRUE(db.Add("Box", 3, kBlobA.data()));
    }
    const std::vector<uint8_t> golden = {0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x42, 0x00, 0x6F,
                                         0x00, 0x78, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03};
    EXPECT_EQ(ReadBytes(DatabaseFile()), golden);
}

TEST_F(ModelDatabaseTest, AddedRecordLoadsLastAndChecked)
{
    {
        ModelDatabase db;
        ASSERT_TRUE(db.Add("First", 3, kBlobA.data()));
        db.GetRecord(0).checked = false;
        ASSERT_TRUE(db.Add("Second", 5, kBlobB.data()));
        // The file is complete after every add, before the database closes.
        EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(2).Record("First", kBlobA).Record("Second", kBlobB).bytes);
    }
    ModelDatabase again;
    ASSERT_EQ(again.GetCount(), 2);
    EXPECT_EQ(again.GetRecord(1).name, "Second");
    ASSERT_EQ(again.GetRecord(1).size, 5);
    EXPECT_EQ(std::memcmp(again.GetRecord(1).data, kBlobB.data(), 5), 0);
    EXPECT_TRUE(again.GetRecord(0).checked);
    EXPECT_TRUE(again.GetRecord(1).checked);
}

TEST_F(ModelDatabaseTest, NameBeyondTheBasicPlaneRoundTripsAsSurrogatePair)
{
    const wxString name(L"Box\U0001F4E6");
    {
        ModelDatabase db;
        ASSERT_TRUE(db.Add(name, 3, kBlobA.data()));
    }
    const std::vector<uint8_t> bytes = ReadBytes(DatabaseFile());
    const std::vector<uint8_t> expectedName = {0x42, 0x00, 0x6F, 0x00, 0x78, 0x00, 0x3D, 0xD8, 0xE6, 0xDC};
    ASSERT_GE(bytes.size(), 8u + expectedName.size());
    EXPECT_EQ(bytes[4], 10);  // five UTF-16 code units
    EXPECT_TRUE(std::equal(expectedName.begin(), expectedName.end(), bytes.begin() + 8));
    ModelDatabase again;
    ASSERT_EQ(again.GetCount(), 1);
    EXPECT_EQ(again.GetRecord(0).name, name);
}

// A name holding U+0000, as a loaded file may give it: the file stores the
// name's length, so the whole name is written and read back, whatever it holds.
TEST_F(ModelDatabaseTest, NameHoldingNulIsKeptWholeOnSave)
{
    const std::wstring names[] = {std::wstring(L"Box\0lid", 7), std::wstring(L"\0", 1), std::wstring(L"Lid\0", 4)};
    for (const std::wstring& text : names) {
        SCOPED_TRACE(text.size());
        const wxString name(text);
        ASSERT_EQ(name.length(), text.size());
        {
            ModelDatabase db;
            ASSERT_TRUE(db.Clear());
            ASSERT_TRUE(db.Add(name, 3, kBlobA.data()));
            ASSERT_TRUE(db.Add("Cup", 5, kBlobB.data()));
        }
        const std::vector<uint8_t> expected = FileBuilder()
                                                  .I32(2)
                                                  .Record(std::string(text.begin(), text.end()), kBlobA)
                                                  .Record("Cup", kBlobB)
                                                  .bytes;
        EXPECT_EQ(ReadBytes(DatabaseFile()), expected);
        ModelDatabase again;
        ASSERT_EQ(again.GetCount(), 2);
        EXPECT_EQ(again.GetRecord(0).name.ToStdWstring(), text);
        EXPECT_TRUE(again.Save());  // a second save keeps it too
        EXPECT_EQ(ReadBytes(DatabaseFile()), expected);
    }
}

TEST_F(ModelDatabaseTest, CountZeroLoadsEmptyAndTellsTheListener)
{
    WriteBytes(DatabaseFile(), FileBuilder().I32(0).bytes);
    ModelDatabase db;
    CountingListener listener;
    db.SetChangedListener(&listener);
    EXPECT_TRUE(db.Load());
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_EQ(listener.changed, 1);
}

TEST_F(ModelDatabaseTest, MissingFileLoadsEmptyWithoutTellingAnyone)
{
    ModelDatabase db;
    CountingListener listener;
    db.SetChangedListener(&listener);
    EXPECT_FALSE(db.Load());
    EXPECT_EQ(listener.changed, 0);
    EXPECT_FALSE(fs::exists(DatabaseFile()));
}

// Cut inside every field of a two-record file: the complete records load,
// the result is false, and the damaged file is kept aside untouched while a
// fresh file holds what could be read.
TEST_F(ModelDatabaseTest, FileCutInsideAnyFieldKeepsCompleteRecordsAndTheDamagedFile)
{
    const std::vector<uint8_t> full = FileBuilder().I32(2).Record("Box", kBlobA).Record("Cup", kBlobB).bytes;
    const size_t firstEnd = 4 + 4 + 6 + 4 + 3;
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        fs::remove_all(DatabaseFile().parent_path());
        const std::vector<uint8_t> damaged(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        WriteBytes(DatabaseFile(), damaged);
        {
            ModelDatabase db;
            CountingListener listener;
            db.SetChangedListener(&listener);
            // The constructor already moved the file aside; load what is left.
            EXPECT_EQ(db.GetCount(), cut >= firstEnd ? 1 : 0);
            if (db.GetCount() == 1) {
                EXPECT_EQ(db.GetRecord(0).name, "Box");
            }
        }
        const auto bad = BadFiles();
        ASSERT_EQ(bad.size(), 1u);
        EXPECT_EQ(ReadBytes(bad[0]), damaged);
        ModelDatabase again;
        EXPECT_EQ(again.GetCount(), cut >= firstEnd ? 1 : 0);
    }
}

// Damaged files set aside within the same second keep names of their own: a
// counter follows a name that is taken, and no kept file is ever replaced.
TEST_F(ModelDatabaseTest, FilesSetAsideInTheSameSecondKeepNamesOfTheirOwn)
{
    std::map<fs::path, std::vector<uint8_t>> kept;
    for (const fs::path& taken : TakeSetAsideNames(1))
        kept[taken] = ReadBytes(taken);
    // A truncated file, an empty one and one of random bytes, one after the other.
    std::vector<uint8_t> truncated = FileBuilder().I32(1).Record("Box", kBlobA).bytes;
    truncated.pop_back();
    const std::vector<std::vector<uint8_t>> damaged = {truncated, {}, {0x91, 0x2C, 0xF0, 0x07, 0x5D}};
    for (const std::vector<uint8_t>& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        WriteBytes(DatabaseFile(), bytes);
        ModelDatabase db;
        const fs::path aside = db.GetSetAsidePath().ToStdString();
        ASSERT_FALSE(aside.empty());
        ASSERT_EQ(kept.count(aside), 0u) << aside << " was kept before";
        // "<a taken name>-<counter>".
        const std::string name = aside.string();
        const size_t dash = name.rfind('-');
        ASSERT_NE(dash, std::string::npos);
        EXPECT_EQ(kept.count(name.substr(0, dash)), 1u) << name;
        EXPECT_GE(std::stoi(name.substr(dash + 1)), 2) << name;
        kept[aside] = bytes;
    }
    EXPECT_EQ(BadFiles().size(), kept.size());
    for (const auto& [path, bytes] : kept)
        EXPECT_EQ(ReadBytes(path), bytes) << path;
}

// When every name a damaged file could be set aside under is taken, the file
// stays where it is, and nothing the program does on its own replaces it.
TEST_F(ModelDatabaseTest, ADamagedFileWithNoNameToSpareStaysInPlace)
{
    TakeSetAsideNames(100);
    const size_t takenNames = BadFiles().size();
    std::vector<uint8_t> damaged = FileBuilder().I32(2).Record("Box", kBlobA).Record("Cup", kBlobA).bytes;
    damaged.pop_back();
    WriteBytes(DatabaseFile(), damaged);
    {
        ModelDatabase db;
        EXPECT_TRUE(db.GetSetAsidePath().empty());
        EXPECT_EQ(db.GetCount(), 1);  // the complete record
    }
    EXPECT_EQ(ReadBytes(DatabaseFile()), damaged);
    EXPECT_EQ(BadFiles().size(), takenNames);
}

// A damaged file that cannot be set aside may hold the user's only copy of
// the models that did not load: in whatever order adds, removals, clearing
// and saves come, each is refused, the records stay as read, nobody hears of
// a removal, and the file and its folder are as they were after the
// database closes. Once the user has moved the file elsewhere, the next
// save writes a new one.
TEST_F(ModelDatabaseTest, ADamagedFileThatCannotBeSetAsideIsNeverSavedOver)
{
    TakeSetAsideNames(100);
    std::vector<uint8_t> damaged = FileBuilder().I32(2).Record("Box", kBlobA).Record("Cup", kBlobA).bytes;
    damaged.pop_back();
    WriteBytes(DatabaseFile(), damaged);
    const std::vector<fs::path> entries = FolderEntries();

    struct Step {
        const char* what;
        std::function<bool(ModelDatabase&)> run;
    };
    const std::vector<Step> steps = {
        {"add", [](ModelDatabase& db) { return db.Add("Lid", 5, kBlobB.data()); }},
        {"remove", [](ModelDatabase& db) { return db.Remove(0); }},
        {"clear", [](ModelDatabase& db) { return db.Clear(); }},
        {"save", [](ModelDatabase& db) { return db.Save(); }},
    };
    std::vector<size_t> order = {0, 1, 2, 3};
    do {
        std::string sequence;
        {
            ModelDatabase db;
            CountingListener listener;
            db.SetCheckedListener(&listener);
            EXPECT_TRUE(db.KeepsDamagedFile());
            EXPECT_TRUE(db.GetSetAsidePath().empty());
            for (size_t i : order) {
                sequence += std::string(steps[i].what) + " ";
                SCOPED_TRACE(sequence);
                EXPECT_FALSE(steps[i].run(db));
                EXPECT_EQ(ReadBytes(DatabaseFile()), damaged);
                ASSERT_EQ(db.GetCount(), 1);
                EXPECT_EQ(db.GetRecord(0).name, "Box");
            }
            EXPECT_TRUE(listener.removed.empty());
        }
        SCOPED_TRACE(sequence + "close");
        EXPECT_EQ(ReadBytes(DatabaseFile()), damaged);
        EXPECT_EQ(FolderEntries(), entries);
    } while (std::next_permutation(order.begin(), order.end()));

    const fs::path moved = DatabaseFile().parent_path() / "moved-by-the-user.db";
    {
        ModelDatabase db;
        ASSERT_TRUE(db.KeepsDamagedFile());
        fs::rename(DatabaseFile(), moved);
        EXPECT_FALSE(db.KeepsDamagedFile());
        EXPECT_TRUE(db.Add("Lid", 5, kBlobB.data()));
        EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(2).Record("Box", kBlobA).Record("Lid", kBlobB).bytes);
        EXPECT_TRUE(db.Remove(0));
        EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(1).Record("Lid", kBlobB).bytes);
    }
    EXPECT_EQ(ReadBytes(moved), damaged);
}

TEST_F(ModelDatabaseTest, BadLengthsEndTheRecordsWithoutHugeAllocations)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int records;
        bool complete;
        const char* firstName;
    };
    const Case cases[] = {
        {"negative name length", FileBuilder().I32(1).I32(-2).Bytes({'A', 0}).I32(0).bytes, 0, false, ""},
        {"huge name length", FileBuilder().I32(1).I32(0x7FFFFFFF).Bytes({'A', 0}).I32(0).bytes, 0, false, ""},
        {"name past the end", FileBuilder().I32(1).I32(8).Bytes({'A', 0}).bytes, 0, false, ""},
        {"negative blob size", FileBuilder().I32(1).I32(2).Bytes({'A', 0}).I32(-1).Bytes({1, 2}).bytes, 0, false, ""},
        {"huge blob size", FileBuilder().I32(1).I32(2).Bytes({'A', 0}).I32(0x7FFFFFFF).Bytes({1}).bytes, 0, false, ""},
        {"negative count", FileBuilder().I32(-1).Record("Box", kBlobA).bytes, 0, false, ""},
        {"huge count", FileBuilder().I32(0x7FFFFFFF).Record("Box", kBlobA).bytes, 1, false, "Box"},
        // An odd length reads its last byte and drops it.
        {"odd name length", FileBuilder().I32(1).I32(7).Bytes({'B', 0, 'o', 0, 'x', 0, 0x55}).I32(3).Bytes({1, 2, 3}).bytes,
         1, true, "Box"},
        {"empty blob", FileBuilder().I32(1).Record("Box", {}).bytes, 1, true, "Box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(DatabaseFile().parent_path());
        WriteBytes(DatabaseFile(), c.file);
        ModelDatabase db;
        ASSERT_EQ(db.GetCount(), c.records);
        if (c.records > 0) {
            EXPECT_EQ(db.GetRecord(0).name, c.firstName);
        }
        EXPECT_EQ(BadFiles().size(), c.complete ? 0u : 1u);
    }
}

TEST_F(ModelDatabaseTest, ClosingWithoutChangeLeavesTheFileAlone)
{
    // Bytes after the last record are no record; a rewrite would drop them.
    const std::vector<uint8_t> file = FileBuilder().I32(1).Record("Box", kBlobA).Bytes({0xEE, 0xEE}).bytes;
    WriteBytes(DatabaseFile(), file);
    {
        ModelDatabase db;
        EXPECT_EQ(db.GetCount(), 1);
    }
    EXPECT_EQ(ReadBytes(DatabaseFile()), file);
}

// Makes a path unchangeable even for the superuser (the tests may run as
// root, for whom permissions do not stop a write); undone on destruction.
class Immutable {
public:
    explicit Immutable(const fs::path& path) : path_(path)
    {
        chattr_ = std::system(("chattr +i '" + path_.string() + "' 2>/dev/null").c_str()) == 0;
        if (!chattr_)
            fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        holds_ = !Writable();
    }
    ~Immutable()
    {
        if (chattr_)
            std::system(("chattr -i '" + path_.string() + "'").c_str());
        fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    }
    // Whether writes are really refused now.
    bool Holds() const { return holds_; }

private:
    bool Writable() const
    {
        if (fs::is_directory(path_)) {
            const fs::path probe = path_ / "probe";
            const bool made = std::ofstream(probe).is_open();
            fs::remove(probe);
            return made;
        }
        return std::ofstream(path_, std::ios::app).is_open();
    }
    fs::path path_;
    bool chattr_ = false;
    bool holds_ = false;
};

TEST_F(ModelDatabaseTest, FailedSaveInReadOnlyFolderKeepsOldFileAndRecords)
{
    const std::vector<uint8_t> file = FileBuilder().I32(1).Record("Box", kBlobA).bytes;
    WriteBytes(DatabaseFile(), file);
    ModelDatabase db;
    CountingListener listener;
    db.SetChangedListener(&listener);
    db.SetCheckedListener(&listener);
    {
        Immutable folder(DatabaseFile().parent_path());
        if (!folder.Holds())
            GTEST_SKIP() << "cannot make a folder read-only here";
        EXPECT_FALSE(db.Add("Cup", 5, kBlobB.data()));
        EXPECT_EQ(db.GetCount(), 1);  // the failed record is taken out again
        EXPECT_EQ(listener.changed, 0);
        EXPECT_FALSE(db.Remove(0));
        EXPECT_EQ(db.GetCount(), 1);  // put back: memory matches the file
        EXPECT_TRUE(listener.removed.empty());
        EXPECT_EQ(listener.changed, 1);  // the list is refilled all the same
        EXPECT_FALSE(db.Clear());
        EXPECT_EQ(db.GetCount(), 1);
    }
    EXPECT_EQ(ReadBytes(DatabaseFile()), file);
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{"Database.db"});
}

TEST_F(ModelDatabaseTest, FailedRenameKeepsOldFileAndLeavesNoTemporaryFile)
{
    const std::vector<uint8_t> file = FileBuilder().I32(1).Record("Box", kBlobA).bytes;
    WriteBytes(DatabaseFile(), file);
    ModelDatabase db;
    {
        // The folder stays writable, so the new contents are written beside
        // the old file; only putting them in its place fails.
        Immutable old(DatabaseFile());
        if (!old.Holds())
            GTEST_SKIP() << "cannot make a file unreplaceable here";
        EXPECT_FALSE(db.Add("Cup", 5, kBlobB.data()));
        EXPECT_EQ(db.GetCount(), 1);
    }
    EXPECT_EQ(ReadBytes(DatabaseFile()), file);
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{"Database.db"});
}

// The file is readable by whoever the user's umask lets read new files, and
// a database the user has given another mode keeps it through every rewrite.
TEST_F(ModelDatabaseTest, WrittenFileHasTheModeOfANewFileOrKeepsItsOwn)
{
    struct Case {
        mode_t umask;
        int existingMode;  // -1: no file yet
        int expected;
    } cases[] = {
        {022, -1, 0644},
        {077, -1, 0600},
        {002, -1, 0664},
        {022, 0640, 0640},
        {077, 0664, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << ", file mode " << c.existingMode);
        fs::remove(DatabaseFile());
        if (c.existingMode >= 0) {
            WriteBytes(DatabaseFile(), FileBuilder().I32(0).bytes);
            fs::permissions(DatabaseFile(), fs::perms(c.existingMode));
        }
        const mode_t previous = ::umask(c.umask);
        {
            ModelDatabase db;
            EXPECT_TRUE(db.Add("Box", 3, kBlobA.data()));
        }
        ::umask(previous);
        const int mode = static_cast<int>(fs::status(DatabaseFile()).permissions() & fs::perms::all);
        EXPECT_EQ(mode, c.expected) << std::oct << mode << " instead of " << c.expected;
        EXPECT_EQ(FolderEntries(), std::vector<fs::path>{"Database.db"});
    }
}

TEST_F(ModelDatabaseTest, RemoveAndClearRewriteTheFileAndTellTheListeners)
{
    ModelDatabase db;
    CountingListener listener;
    db.SetChangedListener(&listener);
    db.SetCheckedListener(&listener);
    ASSERT_TRUE(db.Add("A", 3, kBlobA.data()));
    ASSERT_TRUE(db.Add("B", 5, kBlobB.data()));
    ASSERT_TRUE(db.Add("C", 3, kBlobA.data()));
    EXPECT_TRUE(db.Remove(1));
    EXPECT_EQ(listener.removed, std::vector<int>{1});
    EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(2).Record("A", kBlobA).Record("C", kBlobA).bytes);
    EXPECT_FALSE(db.Remove(2));
    EXPECT_FALSE(db.Remove(-1));
    listener.removed.clear();
    EXPECT_TRUE(db.Clear());
    EXPECT_EQ(listener.removed, (std::vector<int>{1, 0}));
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(0).bytes);
}

// Another QVSample saving its database, in a process of its own: runs as
// the second process of TemporaryFilesOfGoneWritersAreRemovedAtStart.
TEST_F(ModelDatabaseTest, SavingProcess)
{
    const char* folder = std::getenv("QVSAMPLE_SAVING_DATA_HOME");
    if (folder == nullptr)
        GTEST_SKIP() << "runs as the second process of TemporaryFilesOfGoneWritersAreRemovedAtStart";
    setenv("XDG_DATA_HOME", folder, 1);
    ModelDatabase db;
    const std::vector<uint8_t> blob(8 << 20, 0x5A);
    ASSERT_TRUE(db.Add("Big", static_cast<int32_t>(blob.size()), blob.data()));
    for (;;)
        db.Save();  // until killed
}

// Saves that were cut off leave their temporary file; the next start removes
// it once its writer is gone, but never while the writer may still be saving,
// and never a file that is not one of these temporary files.
TEST_F(ModelDatabaseTest, TemporaryFilesOfGoneWritersAreRemovedAtStart)
{
    const fs::path folder = DatabaseFile().parent_path();
    fs::create_directories(folder);
    const std::string host = wxGetHostName().ToStdString();
    // A process id that is surely gone: a child that has ended and been reaped.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string goneId = std::to_string(gone);
    const std::vector<std::string> others = {
        "Database.db.tmp-" + host + "-" + goneId,              // no number
        "Database.db.tmp-" + host + "-x" + goneId + "-1",      // not a process id
        "Database.db.tmp-other-" + host + "-" + goneId + "-1", // another machine's
        "Other.db.tmp-" + host + "-" + goneId + "-1",          // another file's
        "Database.db.tmpfile",
    };
    for (const std::string& name : others)
        WriteBytes(folder / name, {1, 2, 3});
    const fs::path leftover = folder / ("Database.db.tmp-" + host + "-" + goneId + "-7");
    WriteBytes(leftover, {4, 5, 6});
    {
        ModelDatabase db;
    }
    EXPECT_FALSE(fs::exists(leftover)) << "a temporary file of a gone writer stayed";
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(folder / name)) << name;

    // The writer: stopped while its temporary file exists, as a save in progress.
    const std::string self = "/proc/self/exe";
    const std::string dataHome = "QVSAMPLE_SAVING_DATA_HOME=" + (home / "data").string();
    // The writer is killed, so its own scratch folder is made inside this
    // test's, which goes when this test ends.
    std::vector<std::string> environment = {dataHome, "TX_TEST_TMPDIR=" + home.string()};
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=ModelDatabaseTest.SavingProcess";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    struct Writer {
        pid_t pid = 0;
        void end()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = 0;
        }
        ~Writer() { end(); }
    } writer;
    ASSERT_EQ(posix_spawn(&writer.pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    const std::string writerPrefix = "Database.db.tmp-" + host + "-" + std::to_string(writer.pid) + "-";
    auto writersFile = [&]() -> fs::path {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(writerPrefix, 0) == 0)
                return entry.path();
        return {};
    };
    fs::path saving;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (saving.empty() && std::chrono::steady_clock::now() < deadline) {
        if (!writersFile().empty()) {
            kill(writer.pid, SIGSTOP);
            saving = writersFile();  // still there once stopped: caught inside a save
            if (saving.empty())
                kill(writer.pid, SIGCONT);
        }
        std::this_thread::yield();
    }
    ASSERT_FALSE(saving.empty()) << "the writer's temporary file never showed under its name";
    {
        ModelDatabase db;
    }
    EXPECT_TRUE(fs::exists(saving)) << "the file of a writer that runs was removed";

    writer.end();  // killed during its save
    {
        ModelDatabase db;
    }
    EXPECT_FALSE(fs::exists(saving));
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
}

}  // namespace
