#pragma once
// A file descriptor owned by one object and closed when it goes, so no exit path leaks one.

#include <unistd.h>
#include <utility>

namespace vb {

class OwnFd {
public:
    OwnFd() = default;
    explicit OwnFd(int fd) : m_fd(fd) {}
    ~OwnFd() { reset(); }
    OwnFd(OwnFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OwnFd& operator=(OwnFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    OwnFd(const OwnFd&) = delete;
    OwnFd& operator=(const OwnFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace vb
