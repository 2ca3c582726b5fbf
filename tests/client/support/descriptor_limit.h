// No socket can be made while one of these lives: the process's limit of open files is lowered to
// the descriptors now open, and restored when it goes.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class NoFreeDescriptors {
public:
    NoFreeDescriptors()
    {
        if (getrlimit(RLIMIT_NOFILE, &m_limit) != 0)
            return;
        // A new descriptor takes the lowest free number: a limit at that number refuses it.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0)
            return;
        ::close(lowestFree);
        rlimit lowered = m_limit;
        lowered.rlim_cur = rlim_t(lowestFree);
        m_lowered = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoFreeDescriptors()
    {
        if (m_lowered)
            setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

    bool lowered() const { return m_lowered; }

private:
    rlimit m_limit{};
    bool m_lowered = false;
};
