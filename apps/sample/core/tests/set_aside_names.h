// Taking the names a damaged database file is set aside under, for the
// database's own tests and the window tests alike.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/datetime.h>

namespace sampletest {

// Takes the names that the damaged file database would be set aside under
// during the next minute, a load on the busiest machine included: each
// second's name and, with lastCounter 2 or more, its "-2" .. "-<lastCounter>".
// Each second's name holds {0xEE, second}, the others {0xEE}; the second's
// names are returned.
inline std::vector<std::filesystem::path> TakeSetAsideNames(const std::filesystem::path& database, int lastCounter)
{
    const auto take = [](const std::string& name, std::initializer_list<char> bytes) {
        std::ofstream(name, std::ios::binary).write(std::data(bytes), static_cast<std::streamsize>(bytes.size()));
    };
    std::filesystem::create_directories(database.parent_path());
    const wxDateTime now = wxDateTime::Now();
    std::vector<std::filesystem::path> taken;
    for (int second = 0; second < 60; ++second) {
        const std::string name = database.string() + ".bad-" +
                                 (now + wxTimeSpan::Seconds(second)).Format("%Y%m%d-%H%M%S").ToStdString();
        take(name, {'\xEE', static_cast<char>(second)});
        for (int counter = 2; counter <= lastCounter; ++counter)
            take(name + "-" + std::to_string(counter), {'\xEE'});
        taken.push_back(name);
    }
    return taken;
}

}  // namespace sampletest
