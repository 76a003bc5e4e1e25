#pragma once

// Makes writes beyond a few bytes fail part-way while it lives, even for
// root: the way tests make a settings file that cannot be written.

#include <csignal>
#include <sys/resource.h>

class TnukFileSizeLimit
{
public:
    explicit TnukFileSizeLimit(rlim_t aBytes)
    {
        FActive = getrlimit(RLIMIT_FSIZE, &FPrevious) == 0;
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = FPrevious;
        small.rlim_cur = aBytes;
        FActive = FActive && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~TnukFileSizeLimit()
    {
        if (FActive)
            setrlimit(RLIMIT_FSIZE, &FPrevious);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TnukFileSizeLimit(const TnukFileSizeLimit &) = delete;
    TnukFileSizeLimit &operator=(const TnukFileSizeLimit &) = delete;

    // The limit is in force.
    bool Active() const { return FActive; }

private:
    struct rlimit FPrevious = {};
    void (*FOldHandler)(int) = SIG_DFL;
    bool FActive = false;
};
