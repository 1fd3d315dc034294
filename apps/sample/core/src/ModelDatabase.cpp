/*
 * Keeps the stored models as records of named byte blocks and mirrors them to one file in the
 * application's data folder. Load decodes the file. An unreadable file is moved aside under a new
 * name; if that move fails, it is left in place and every save is refused while it stays. Add,
 * Remove and Clear change the records, save at once, and undo the change in memory when the save
 * fails, so the records match the file. Listeners hear of removals and of changes.
 */
#include "ModelDatabase.h"

#include <new>
#include <utility>

#include <wx/filename.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "TxCore.h"
#include "database_format.h"
#include "replace_file.h"
#include "registry/data_file.h"
#include "registry/settings_store.h"

// ------------------------------------------------------------------ records

ModelRecord::ModelRecord(const wxString& name_, int32_t size_, const void* data_) : name(name_), size(size_)
{
    // A size of zero or less makes an empty record with no copied bytes.
    if (size <= 0) {
        size = 0;
        return;
    }
    // A failed allocation throws, and Add turns that into a false result.
    if (TxAlloc(static_cast<uint32_t>(size), &data) != TX_OK || data == nullptr)
        throw std::bad_alloc();
    TxMemoryCopy(data, data_, static_cast<uint32_t>(size));
}

ModelRecord::ModelRecord(const ModelRecord& other) : ModelRecord(other.name, other.size, other.data)
{
    checked = other.checked;
}

ModelRecord& ModelRecord::operator=(const ModelRecord& other)
{
    if (this != &other) {
        // The copy is built first, so a failed allocation leaves this record unchanged; after the
        // swap, the old bytes are freed by the copy's destructor.
        ModelRecord copy(other);
        std::swap(name, copy.name);
        std::swap(size, copy.size);
        std::swap(data, copy.data);
        std::swap(checked, copy.checked);
    }
    return *this;
}

ModelRecord::~ModelRecord()
{
    TxFree(data);
}

// ----------------------------------------------------------------- set-aside names

namespace {

ModelDatabase::Clock& SetAsideClock()
{
    static ModelDatabase::Clock clock;
    return clock;
}

// "<path>.bad-<date>-<time>" at the clock's time.
wxString SetAsideName(const wxString& path)
{
    const ModelDatabase::Clock& clock = SetAsideClock();
    // An empty clock means the current time is used.
    return path + ".bad-" + (clock ? clock() : wxDateTime::Now()).Format("%Y%m%d-%H%M%S");
}

}  // namespace

ModelDatabase::Clock ModelDatabase::SetClock(Clock clock)
{
    // Returns the previous clock so a caller can put it back.
    return std::exchange(SetAsideClock(), std::move(clock));
}

// ----------------------------------------------------------------- database

ModelDatabase::ModelDatabase(const wxString& fileName) : path(Folder() + wxFILE_SEP_PATH + fileName)
{
    {
        wxLogNull quiet;
        // Stale temporary files beside the database are removed quietly before loading.
        replace_file::RemoveStaleTemporaryFiles(path);
    }
    Load();
}

ModelDatabase::~ModelDatabase()
{
    if (dirty)
        Save();
}

wxString ModelDatabase::Folder()
{
    return registry::DataFolder("QVSample");
}

bool ModelDatabase::Load()
{
    wxLogNull quiet;  // file errors are answered by the result, not by log windows
    records.clear();
    setAsidePath.clear();
    damagedInPlace = false;
    // A missing file leaves no records and sets nothing aside.
    if (!wxFileName::Exists(path))
        return false;  // first run
    std::vector<uint8_t> bytes;
    database_format::Decoded decoded;
    if (registry::ReadRegularFile(path, &bytes))
        decoded = database_format::Decode(bytes.data(), bytes.size());
    if (!decoded.complete) {
        // Keep what could not be read for the user: nothing may overwrite it,
        // nor may it overwrite a file kept earlier.
        const wxString aside = replace_file::MoveToUnusedName(path, SetAsideName(path));
        if (!aside.empty()) {
            setAsidePath = aside;
            dirty = true;  // the records read so far go to a fresh file
        } else {
            // The move failed, so the damaged file stays where it is and Save refuses to write
            // while it exists.
            damagedInPlace = true;
        }
    }
    records = std::move(decoded.records);
    // Listeners are told only when the decoder read a record count.
    if (decoded.haveCount)
        NotifyChanged();
    return decoded.complete;
}

bool ModelDatabase::Save()
{
    wxLogNull quiet;
    if (damagedInPlace) {
        // Nothing is written over a damaged file kept in place.
        if (wxFileName::Exists(path))
            return false;
        damagedInPlace = false;  // the user has moved it: a new file may take its place
    }
    if (!replace_file::ReplaceFile(path, database_format::Encode(records)))
        return false;
    // Dirty is cleared only after a successful write, so otherwise the destructor tries again.
    dirty = false;
    return true;
}

bool ModelDatabase::KeepsDamagedFile() const
{
    wxLogNull quiet;
    return damagedInPlace && wxFileName::Exists(path);
}

bool ModelDatabase::Add(const wxString& name, int32_t size, const void* data)
{
    if (size < 0 || (size > 0 && data == nullptr))
        return false;
    try {
        records.push_back(std::make_unique<ModelRecord>(name, size, data));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!Save()) {
        // On a failed save the new record is dropped, so memory matches the file.
        records.pop_back();
        return false;
    }
    NotifyChanged();
    return true;
}

bool ModelDatabase::Remove(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    const auto position = records.begin() + index;
    std::unique_ptr<ModelRecord> removed = std::move(*position);
    records.erase(position);
    const bool saved = Save();
    if (saved) {
        if (checkedListener != nullptr)
            checkedListener->RecordRemoved(index);
    } else {
        // The record goes back to its old index, and listeners are told of no removal.
        records.insert(records.begin() + index, std::move(removed));
    }
    NotifyChanged();
    return saved;
}

bool ModelDatabase::Clear()
{
    std::vector<std::unique_ptr<ModelRecord>> previous = std::move(records);
    records.clear();
    const bool saved = Save();
    if (saved) {
        if (checkedListener != nullptr)
            for (int i = static_cast<int>(previous.size()) - 1; i >= 0; --i)
                checkedListener->RecordRemoved(i);
    } else {
        records = std::move(previous);
    }
    NotifyChanged();
    return saved;
}

wxString KeptDamagedFileMessage(const ModelDatabase& database)
{
    return wxString::Format("Nothing can be saved to the model database while the damaged file\n\n%s\n\n"
                            "is there. Move it elsewhere, then try again.",
                            database.GetPath());
}

void ModelDatabase::NotifyChanged()
{
    if (changedListener != nullptr)
        changedListener->DatabaseChanged();
}
