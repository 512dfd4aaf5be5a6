// A file that cannot be replaced, renamed over, linked or deleted while the
// object lives (the immutable attribute of Linux file systems), so a test
// can make the last step of a save fail after the steps before it worked.
// Setting it needs privileges and a file system that keeps the attribute:
// `made()` says whether it took, and a test without it skips.
#pragma once

#include <filesystem>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace test_support {

class ImmutableFile {
public:
    explicit ImmutableFile(std::filesystem::path path) : path_(std::move(path)) { made_ = set(true); }
    ~ImmutableFile() {
        if (made_) (void)set(false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool made() const { return made_; }

private:
    bool set(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::filesystem::path path_;
    bool made_ = false;
};

}  // namespace test_support
