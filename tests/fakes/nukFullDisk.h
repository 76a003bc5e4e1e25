#pragma once

// A full disk for the process that holds it: while it lives, no file of the
// process grows past the given size, and a write beyond fails (EFBIG) as on a
// disk that has no room left. File modes cannot stand in for this in tests
// that run as root, whom they do not stop. Pipes and sockets are not files,
// so test output and loopback servers go on working.

#include <csignal>
#include <sys/resource.h>

class TnukFullDisk
{
public:
    explicit TnukFullDisk(rlim_t aBytes)
    {
        getrlimit(RLIMIT_FSIZE, &FPrevious);
        FPreviousAction = std::signal(SIGXFSZ, SIG_IGN);
        Apply(aBytes);
    }
    ~TnukFullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &FPrevious);
        std::signal(SIGXFSZ, FPreviousAction);
    }
    TnukFullDisk(const TnukFullDisk &) = delete;
    TnukFullDisk &operator=(const TnukFullDisk &) = delete;

    // For a child process about to start a program (QProcess's child
    // modifier): the limit and the ignored signal outlive exec.
    static void Apply(rlim_t aBytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = aBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    rlimit FPrevious{};
    void (*FPreviousAction)(int) = SIG_DFL;
};
