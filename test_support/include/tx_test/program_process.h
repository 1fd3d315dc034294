// A program run as a user runs it from a terminal: a process of its own, with
// the test's environment and a few variables of its own, and what it writes
// to its standard output and standard error kept, for the test to read.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tx_test/eventually.h"

extern char** environ;

namespace tx::test {

class ProgramProcess {
public:
    // Starts program; each of variables ("NAME=value") takes the place of the
    // test's own variable of that name. What the program writes goes to files
    // in folder.
    ProgramProcess(const std::string& program, const std::vector<std::string>& variables,
                   const std::filesystem::path& folder)
        : output_(folder / "standard_output.txt"), error_(folder / "standard_error.txt")
    {
        std::vector<std::string> environment = variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& own : variables)
                replaced = replaced || own.compare(0, name.size(), name) == 0;
            if (!replaced)
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, error_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, path.c_str(), &files, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    // A program still running is ended.
    ~ProgramProcess()
    {
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running()
    {
        if (pid_ <= 0 || ended_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = status;
        }
        return !ended_;
    }
    // Waits up to timeout for the program to end; true when it ended, with
    // its exit code (-1 when a signal ended it).
    bool WaitForExit(std::chrono::milliseconds timeout, int* exitCode)
    {
        if (!eventually([this] { return !Running(); }, timeout) || !ended_)
            return false;
        *exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        return true;
    }
    // What the program wrote so far.
    std::string StandardOutput() const { return Read(output_); }
    std::string StandardError() const { return Read(error_); }

private:
    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path output_, error_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// Whether the program ends by itself within timeout, with exit code 0 and
// nothing written to its standard output or standard error; what it wrote
// is the failure's message.
inline ::testing::AssertionResult EndsQuietly(ProgramProcess& program, std::chrono::milliseconds timeout)
{
    int exitCode = -1;
    if (!program.WaitForExit(timeout, &exitCode))
        return ::testing::AssertionFailure() << "still running; standard error: " << program.StandardError();
    const std::string output = program.StandardOutput(), error = program.StandardError();
    if (exitCode != 0 || !output.empty() || !error.empty())
        return ::testing::AssertionFailure() << "exit code " << exitCode << "\nstandard output: " << output
                                             << "\nstandard error: " << error;
    return ::testing::AssertionSuccess();
}

}  // namespace tx::test
