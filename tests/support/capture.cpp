/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "capture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace quarvel_test {
namespace {

#ifdef _WIN32
// Runs an action with descriptors 1 and 2 pointed at temporary files and returns the bytes that
// reached each. Redirect handles one stream: its constructor swaps the descriptor, and finish
// swaps it back, reads the file and removes it. Swapping descriptors also catches output that
// bypasses stdio.
int duplicate_fd(int fd)
{
    return _dup(fd);
}
void replace_fd(int from, int to)
{
    _dup2(from, to);
}
void close_fd(int fd)
{
    _close(fd);
}
int file_fd(std::FILE *file)
{
    return _fileno(file);
}
int process_id()
{
    return _getpid();
}
#else
int duplicate_fd(int fd)
{
    return dup(fd);
}
void replace_fd(int from, int to)
{
    dup2(from, to);
}
void close_fd(int fd)
{
    close(fd);
}
int file_fd(std::FILE *file)
{
    return fileno(file);
}
int process_id()
{
    return static_cast<int>(getpid());
}
#endif

class Redirect {
public:
    Redirect(int fd, std::FILE *stream, const std::string &path)
        : fd_(fd), stream_(stream), path_(path)
    {
        // Text buffered earlier must go to the old destination, not into the capture.
        std::fflush(stream_);
        // Text mode, so that on Windows the redirected descriptor translates
        // line feeds the way the host's console or pipe would.
        file_ = std::fopen(path_.c_str(), "w");
        if (file_ == nullptr) {
            throw std::runtime_error("cannot open " + path_);
        }
        saved_ = duplicate_fd(fd_);
        replace_fd(file_fd(file_), fd_);
    }

    // Call this once, since it closes both saved_ and file_.
    std::string finish()
    {
        // Must come before the swap back, or text still buffered would reach the real output and
        // be missing from the result.
        std::fflush(stream_);
        replace_fd(saved_, fd_);
        close_fd(saved_);
        std::fclose(file_);
        // Binary mode keeps the carriage returns that as_written adds to expected text on Windows.
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        in.close();
        std::remove(path_.c_str());
        return bytes.str();
    }

private:
    int fd_;
    std::FILE *stream_;
    std::string path_;
    std::FILE *file_ = nullptr;
    int saved_ = -1;
};

// The process id keeps test processes that share a working directory from overwriting each other's
// files.
std::string capture_path(const char *name)
{
    return "quarvel-capture-" + std::to_string(process_id()) + "-" + name + ".txt";
}

}  // namespace

CapturedOutput capture_output(const std::function<void()> &action)
{
    Redirect out(1, stdout, capture_path("out"));
    Redirect err(2, stderr, capture_path("err"));
    action();
    CapturedOutput captured;
    captured.err = err.finish();
    captured.out = out.finish();
    return captured;
}

// On Windows "a\nb\n" grows from four characters to six; elsewhere it is returned unchanged.
std::string as_written(std::string text)
{
#ifdef _WIN32
    std::string translated;
    for (char c : text) {
        if (c == '\n') {
            translated += '\r';
        }
        translated += c;
    }
    return translated;
#else
    return text;
#endif
}

}  // namespace quarvel_test
