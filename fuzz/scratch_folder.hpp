// scratch_folder.hpp - the one folder a fuzz target writes its files in: made
// on first use in the system's temporary folder ($TMPDIR, else /tmp), the
// process's own, and removed with everything in it when the process ends
// normally (a replay, or a fuzzing run that ends without a finding).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzScratchFolder()
{
    struct Folder {
        std::filesystem::path path;
        Folder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "tx-fuzz-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                std::abort();
            path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}
