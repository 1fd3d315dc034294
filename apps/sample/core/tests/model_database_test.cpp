#include "sample_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
    fs::path SetAsideName() const { return sampletest::SetAsideName(DatabaseFile()); }

    SetAsideTime setAsideTime;  // files are set aside under names of one second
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
        EXPECT_EQ(bad[0], SetAsideName());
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
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i].size());
        WriteBytes(DatabaseFile(), damaged[i]);
        ModelDatabase db;
        const fs::path aside = db.GetSetAsidePath().ToStdString();
        EXPECT_EQ(aside, SetAsideName().string() + "-" + std::to_string(i + 2));
        ASSERT_EQ(kept.count(aside), 0u) << aside << " was kept before";
        kept[aside] = damaged[i];
    }
    EXPECT_EQ(BadFiles().size(), kept.size());
    for (const auto& [path, bytes] : kept)
        EXPECT_EQ(ReadBytes(path), bytes) << path;
}

// Unless a test gives another clock, the name tells the second of the wall
// clock at which the file was set aside.
TEST_F(ModelDatabaseTest, TheSetAsideNameTellsTheSecondOfTheWallClock)
{
    const ModelDatabase::Clock given = ModelDatabase::SetClock({});
    WriteBytes(DatabaseFile(), {0x91, 0x2C});
    wxDateTime before = wxDateTime::Now(), after;
    wxString aside;
    {
        ModelDatabase db;
        after = wxDateTime::Now();
        aside = db.GetSetAsidePath();
    }
    ModelDatabase::SetClock(given);
    before.SetMillisecond(0);
    wxString time;
    ASSERT_TRUE(aside.StartsWith(DatabaseFile().string() + ".bad-", &time)) << aside;
    wxDateTime named;
    wxString::const_iterator end;
    ASSERT_TRUE(named.ParseFormat(time, "%Y%m%d-%H%M%S", &end) && end == time.end()) << aside;
    EXPECT_TRUE(named.IsBetween(before, after)) << aside << " set aside between " << before.FormatISOCombined()
                                                 << " and " << after.FormatISOCombined();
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

// Anything at the database's path that is no regular file is taken as a
// file that cannot be read: set aside whole under the first spare name, the
// database starting empty and saved to a new file; where no name is spare,
// kept in place with nothing saved over it. Reading it waits for nothing, a
// named pipe without a writer included.
TEST_F(ModelDatabaseTest, AFolderAPipeOrADeviceAtThePathIsSetAsideOrKeptInPlace)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        fs::file_type kept;  // the type of what is kept (a link stays a link)
    };
    const Case cases[] = {
        {"a folder",
         [](const fs::path& at) { WriteBytes(at / "inside" / "Database.db", FileBuilder().I32(0).bytes); },
         fs::file_type::directory},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, fs::file_type::fifo},
        {"a link to a device that never ends", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         fs::file_type::symlink},
    };
    for (const bool nameToSpare : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (nameToSpare ? "" : ", no name to spare"));
            fs::remove_all(DatabaseFile().parent_path());
            fs::create_directories(DatabaseFile().parent_path());
            if (!nameToSpare)
                TakeSetAsideNames(100);
            ASSERT_NO_FATAL_FAILURE(c.make(DatabaseFile()));
            const std::vector<fs::path> entries = FolderEntries();
            // Should reading wait at the pipe for a writer, one comes, late,
            // and the test fails instead of hanging.
            std::atomic<bool> loaded{false}, released{false};
            std::thread watchdog([&] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!loaded && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!loaded && c.kept == fs::file_type::fifo) {
                    const int writer = open(DatabaseFile().c_str(), O_WRONLY | O_NONBLOCK);
                    released = writer >= 0;
                    if (writer >= 0)
                        close(writer);
                }
            });
            {
                ModelDatabase db;
                loaded = true;
                watchdog.join();
                EXPECT_FALSE(released) << "opening the database waited for a writer";
                EXPECT_EQ(db.GetCount(), 0);
                EXPECT_EQ(db.KeepsDamagedFile(), !nameToSpare);
                EXPECT_EQ(db.GetSetAsidePath(), nameToSpare ? SetAsideName().string() : "");
                EXPECT_EQ(db.Add("Box", 3, kBlobA.data()), nameToSpare);
                EXPECT_EQ(db.Save(), nameToSpare);
            }
            const fs::path kept = nameToSpare ? SetAsideName() : DatabaseFile();
            EXPECT_EQ(fs::symlink_status(kept).type(), c.kept);
            if (c.kept == fs::file_type::directory) {
                EXPECT_EQ(ReadBytes(kept / "inside" / "Database.db"), FileBuilder().I32(0).bytes);
            }
            if (nameToSpare) {
                EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(1).Record("Box", kBlobA).bytes);
            } else {
                EXPECT_EQ(FolderEntries(), entries);
            }
        }
    }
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

// A save that fails (a file that may not be written, in a folder that takes
// no new file) changes nothing: the records stay as they were and the
// listeners hear of no removal.
TEST_F(ModelDatabaseTest, FailedSaveKeepsOldFileAndRecords)
{
    const std::vector<uint8_t> file = FileBuilder().I32(1).Record("Box", kBlobA).bytes;
    WriteBytes(DatabaseFile(), file);
    ModelDatabase db;
    CountingListener listener;
    db.SetChangedListener(&listener);
    db.SetCheckedListener(&listener);
    {
        Immutable folder(DatabaseFile().parent_path()), old(DatabaseFile());
        if (!folder.Holds() || !old.Holds())
            GTEST_SKIP() << "cannot make a folder and a file read-only here";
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

// Where the folder takes no temporary file (read-only), a database file the
// user may write is written over in place: adds, removals and clearing are
// saved, and the folder holds nothing else.
TEST_F(ModelDatabaseTest, AWritableFileInAReadOnlyFolderIsSavedInPlace)
{
    WriteBytes(DatabaseFile(), FileBuilder().I32(1).Record("Box", kBlobA).bytes);
    ModelDatabase db;
    {
        Immutable folder(DatabaseFile().parent_path());
        if (!folder.Holds())
            GTEST_SKIP() << "cannot make a folder read-only here";
        EXPECT_TRUE(db.Add("Cup", 5, kBlobB.data()));
        EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(2).Record("Box", kBlobA).Record("Cup", kBlobB).bytes);
        EXPECT_TRUE(db.Remove(0));
        EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(1).Record("Cup", kBlobB).bytes);
        EXPECT_TRUE(db.Clear());
        EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(0).bytes);
    }
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{"Database.db"});
}

// A file that nobody may write, root included (immutable), is not replaced
// though its folder would take a new file, and no temporary file stays.
TEST_F(ModelDatabaseTest, AnUnwritableFileIsNotReplacedAndLeavesNoTemporaryFile)
{
    const std::vector<uint8_t> file = FileBuilder().I32(1).Record("Box", kBlobA).bytes;
    WriteBytes(DatabaseFile(), file);
    ModelDatabase db;
    {
        Immutable old(DatabaseFile());
        if (!old.Holds())
            GTEST_SKIP() << "cannot make a file unreplaceable here";
        EXPECT_FALSE(db.Add("Cup", 5, kBlobB.data()));
        EXPECT_EQ(db.GetCount(), 1);
    }
    EXPECT_EQ(ReadBytes(DatabaseFile()), file);
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{"Database.db"});
}

// A folder that took the file's place while the program ran: the new
// contents are written beside it, putting them in its place fails, and the
// temporary file goes; the folder keeps what it holds.
TEST_F(ModelDatabaseTest, FailedRenameLeavesNoTemporaryFile)
{
    WriteBytes(DatabaseFile(), FileBuilder().I32(1).Record("Box", kBlobA).bytes);
    ModelDatabase db;
    fs::remove(DatabaseFile());
    WriteBytes(DatabaseFile() / "inside", {1, 2, 3});
    EXPECT_FALSE(db.Add("Cup", 5, kBlobB.data()));
    EXPECT_EQ(db.GetCount(), 1);
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{"Database.db"});
    EXPECT_EQ(ReadBytes(DatabaseFile() / "inside"), (std::vector<uint8_t>{1, 2, 3}));
}

// A valid database its owner made read-only (mode 0444, in a folder they may
// write), as a user who is not root finds it: adds, removals, clearing and
// saves fail as a failed save does, the records stay as they were, and the
// file keeps its bytes and its mode.
void ExpectAReadOnlyDatabaseLeftAsItIs()
{
    const fs::path file = fs::path(ModelDatabase::Folder().ToStdString()) / "Database.db";
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(bytes, FileBuilder().I32(1).Record("Box", kBlobA).bytes);
    {
        ModelDatabase db;
        CountingListener listener;
        db.SetCheckedListener(&listener);
        ASSERT_EQ(db.GetCount(), 1);
        EXPECT_FALSE(db.Add("Cup", 5, kBlobB.data()));
        EXPECT_FALSE(db.Remove(0));
        EXPECT_FALSE(db.Clear());
        EXPECT_FALSE(db.Save());
        ASSERT_EQ(db.GetCount(), 1);
        EXPECT_EQ(db.GetRecord(0).name, "Box");
        EXPECT_TRUE(listener.removed.empty());
    }
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0444));
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<fs::path>{"Database.db"});
}

// The user who is not root, in a process of its own: runs as the second
// process of AReadOnlyDatabaseIsLeftAsItIs when that test runs as root.
TEST_F(ModelDatabaseTest, ReadOnlyDatabaseProcess)
{
    const char* folder = std::getenv("QVSAMPLE_READ_ONLY_DATA_HOME");
    if (folder == nullptr)
        GTEST_SKIP() << "runs as the second process of AReadOnlyDatabaseIsLeftAsItIs";
    setenv("XDG_DATA_HOME", folder, 1);
    ExpectAReadOnlyDatabaseLeftAsItIs();
}

// A read-only database is left as it is by a user who is not root, whoever
// runs the test: run as root, the check runs again as the user nobody
// (65534) on a copy in a folder of that user's. Root, who may write any
// file, saves as before, through a new file that keeps the mode.
TEST_F(ModelDatabaseTest, AReadOnlyDatabaseIsLeftAsItIs)
{
    const std::vector<uint8_t> file = FileBuilder().I32(1).Record("Box", kBlobA).bytes;
    WriteBytes(DatabaseFile(), file);
    fs::permissions(DatabaseFile(), fs::perms(0444));
    if (geteuid() != 0) {
        ExpectAReadOnlyDatabaseLeftAsItIs();
        return;
    }
    {
        ModelDatabase db;
        EXPECT_TRUE(db.Add("Cup", 5, kBlobB.data()));
    }
    EXPECT_EQ(ReadBytes(DatabaseFile()), FileBuilder().I32(2).Record("Box", kBlobA).Record("Cup", kBlobB).bytes);
    EXPECT_EQ(fs::status(DatabaseFile()).permissions() & fs::perms::all, fs::perms(0444));

    constexpr uid_t kNobody = 65534;
    const fs::path theirs = home / "unprivileged";
    const fs::path theirFile = theirs / "data" / "QVSample" / "Database.db";
    WriteBytes(theirFile, file);
    fs::permissions(home, fs::perms::others_exec, fs::perm_options::add);  // the way to their folder
    for (const fs::path& each : {theirs, theirs / "data", theirFile.parent_path(), theirFile})
        ASSERT_EQ(chown(each.c_str(), kNobody, kNobody), 0) << each;
    fs::permissions(theirFile, fs::perms(0444));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (std::system((asNobody + "test -w '" + theirFile.parent_path().string() + "' -a -x '" + self + "'").c_str()) !=
        0)
        GTEST_SKIP() << "the test's folder or program is out of the reach of the user nobody";
    const int status = std::system(("env QVSAMPLE_READ_ONLY_DATA_HOME='" + (theirs / "data").string() +
                                    "' TX_TEST_TMPDIR='" + theirs.string() + "' " + asNobody + "'" + self +
                                    "' --gtest_filter=ModelDatabaseTest.ReadOnlyDatabaseProcess")
                                       .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "as the user nobody: status " << status;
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
