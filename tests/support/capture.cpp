#include "capture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace quarvel_test {
namespace {

class Redirect {
public:
    Redirect(int fd, std::FILE *stream, const std::string &path)
        : fd_(fd), stream_(stream), path_(path)
    {
        std::fflush(stream_);
        // Text mode, so that on Windows the redirected descriptor translates
        // line feeds the way the host's console or pipe would.
        file_ = std::fopen(path_.c_str(), "w");
        if (file_ == nullptr) {
            throw std::runtime_error("cannot open " + path_);
        }
        saved_ = dup(fd_);
        dup2(fileno(file_), fd_);
    }

    std::string finish()
    {
        std::fflush(stream_);
        dup2(saved_, fd_);
        close(saved_);
        std::fclose(file_);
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

std::string capture_path(const char *name)
{
    return "quarvel-capture-" + std::to_string(getpid()) + "-" + name + ".txt";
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
