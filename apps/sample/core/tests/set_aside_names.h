// The names a damaged database file is set aside under, at a time the test
// gives, for the database's own tests and the window tests alike.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/datetime.h>

#include "ModelDatabase.h"

namespace sampletest {

// The second that set-aside names take while a SetAsideTime lives.
inline wxDateTime SetAsideSecond()
{
    return wxDateTime(29, wxDateTime::Feb, 2024, 23, 59, 58);
}

// While it lives, the database names the files it sets aside by
// SetAsideSecond() instead of the wall clock.
class SetAsideTime {
public:
    SetAsideTime() : previous_(ModelDatabase::SetClock([] { return SetAsideSecond(); })) {}
    ~SetAsideTime() { ModelDatabase::SetClock(previous_); }
    SetAsideTime(const SetAsideTime&) = delete;
    SetAsideTime& operator=(const SetAsideTime&) = delete;

private:
    ModelDatabase::Clock previous_;
};

// The name the damaged file database is set aside under at SetAsideSecond()
// when no file holds it.
inline std::filesystem::path SetAsideName(const std::filesystem::path& database)
{
    return database.string() + ".bad-" + SetAsideSecond().Format("%Y%m%d-%H%M%S").ToStdString();
}

// Takes the names that the damaged file database would be set aside under at
// SetAsideSecond(): SetAsideName() and, with lastCounter 2 or more, its
// "-2" .. "-<lastCounter>". Each holds {0xEE, its counter}; returns them all.
inline std::vector<std::filesystem::path> TakeSetAsideNames(const std::filesystem::path& database, int lastCounter)
{
    std::filesystem::create_directories(database.parent_path());
    std::vector<std::filesystem::path> taken;
    for (int counter = 1; counter <= std::max(lastCounter, 1); ++counter) {
        const std::string name = SetAsideName(database).string() + (counter == 1 ? "" : "-" + std::to_string(counter));
        const char bytes[] = {'\xEE', static_cast<char>(counter)};
        std::ofstream(name, std::ios::binary).write(bytes, sizeof bytes);
        taken.push_back(name);
    }
    return taken;
}

}  // namespace sampletest
