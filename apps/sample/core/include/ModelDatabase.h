// The learnt models kept between runs: named model blobs in one file,
// "Database.db" in the user's data folder for QVSample.
//
// File layout (little-endian, no magic, no version, no padding):
//   int32 record count N, then N records of
//   int32 name length in bytes (2 x UTF-16 code units), the name in UTF-16LE
//   without terminator, int32 blob size S, S bytes of model blob.
// The check state is not stored: every record read is checked.
//
// The file is only ever replaced whole: written to a temporary file in the
// same folder ("Database.db.tmp-<host>-<process id>-<number>"), synchronised,
// and renamed over the old one, so a crash leaves either the old or the new
// contents. Opening the database removes the temporary files whose writer
// on this machine is gone. A file that does not load completely, and
// anything at the path that is no regular file (a folder, a named pipe, a
// device), is moved aside ("Database.db.bad-<time>", "-2", "-3", ... added
// when that name is taken) before anything overwrites it; one that cannot be
// moved (every such name taken, or the folder refuses) stays where it is, and
// nothing is saved over it while it is there. A file the user may not write
// (made read-only) is never replaced: every save fails while it is so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

class ModelRecord {
public:
    // Copies size bytes of data into a new block.
    ModelRecord(const wxString& name, int32_t size, const void* data);
    ModelRecord(const ModelRecord& other);
    ModelRecord& operator=(const ModelRecord& other);
    ~ModelRecord();

    wxString name;
    int32_t size = 0;
    void* data = nullptr;  // from TxAlloc; freed with TxFree
    bool checked = true;
};

class IDatabaseChangedListener {
public:
    virtual ~IDatabaseChangedListener() = default;
    // The contents changed: refill what shows them.
    virtual void DatabaseChanged() = 0;
};

class IDatabaseCheckedChangedListener {
public:
    virtual ~IDatabaseCheckedChangedListener() = default;
    virtual void CheckedChanged(int index, bool checked) = 0;
    // Record index has left the database; later indexes moved down by one.
    virtual void RecordRemoved(int index) = 0;
};

class ModelDatabase {
public:
    // The file fileName in the data folder; loads it.
    explicit ModelDatabase(const wxString& fileName = "Database.db");
    // Saves only when the records changed since the last successful save.
    ~ModelDatabase();
    ModelDatabase(const ModelDatabase&) = delete;
    ModelDatabase& operator=(const ModelDatabase&) = delete;

    // The folder of the database file ($XDG_DATA_HOME/QVSample).
    static wxString Folder();

    // What the names of set-aside files take their time from: the wall
    // clock, unless another is given (an empty one gives the wall clock
    // back). Returns the one given before.
    using Clock = std::function<wxDateTime()>;
    static Clock SetClock(Clock clock);

    // Reads the whole file; true when every record was read. A file that
    // exists but does not load completely is moved aside first (see
    // GetSetAsidePath), keeping the complete records in memory; when it
    // cannot be moved it stays in place (see KeepsDamagedFile). Tells the
    // changed listener unless the file is missing or too short to hold the
    // record count.
    bool Load();
    // Replaces the file with the records; true when it was written. Tells
    // nobody. Refused (false) while KeepsDamagedFile(), as are Add, Remove
    // and Clear, which all save through it.
    bool Save();
    // Appends a checked record (a copy of data) and saves; when the save
    // fails the record is taken out again. Tells the changed listener on success.
    bool Add(const wxString& name, int32_t size, const void* data);
    // Removes record index and saves; when the save fails the record is put
    // back. Tells the checked listener (RecordRemoved) when it was removed and
    // the changed listener in every case.
    bool Remove(int index);
    // Empties the records and writes an empty file; tells the changed listener
    // whether or not that worked; true when the file was written.
    bool Clear();

    int GetCount() const { return static_cast<int>(records.size()); }
    ModelRecord& GetRecord(int index) { return *records[static_cast<size_t>(index)]; }
    const ModelRecord& GetRecord(int index) const { return *records[static_cast<size_t>(index)]; }

    const wxString& GetPath() const { return path; }
    // Where the last load moved a file it could not read completely; empty
    // when it moved none.
    const wxString& GetSetAsidePath() const { return setAsidePath; }
    // The last load found the file damaged and could not move it aside. It
    // may hold the user's only copy of models that did not load, so nothing
    // is saved over it while a file is at the path: once the user has moved
    // it elsewhere, saving works again.
    bool KeepsDamagedFile() const;

    void SetChangedListener(IDatabaseChangedListener* listener) { changedListener = listener; }
    // The frame's current recognition task; the frame calls it for check-box
    // changes, the database for removals.
    void SetCheckedListener(IDatabaseCheckedChangedListener* listener) { checkedListener = listener; }
    IDatabaseCheckedChangedListener* GetCheckedListener() const { return checkedListener; }

private:
    void NotifyChanged();

    wxString path;
    std::vector<std::unique_ptr<ModelRecord>> records;
    IDatabaseChangedListener* changedListener = nullptr;
    IDatabaseCheckedChangedListener* checkedListener = nullptr;
    bool dirty = false;  // records differ from the file
    wxString setAsidePath;
    bool damagedInPlace = false;  // see KeepsDamagedFile
};

// The message that tells the user why a change to the database was not
// saved while it KeepsDamagedFile().
wxString KeptDamagedFileMessage(const ModelDatabase& database);
