// Preloaded by an end-to-end test into a real program: the terminal named by
// KEL_FAKE_TONE_DEVICE (a pty's slave, whose master the test reads) answers the input
// layer's capability questions as the PC speaker's tone device does, EV_SND with
// SND_TONE, and stat and fstat give it an input device's number, so that the tone
// events written to it can be read back. Every other call is the C library's own.
#include <dlfcn.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isTheFakeDevice(int fd) {
    const char* want = std::getenv("KEL_FAKE_TONE_DEVICE");
    if (!want) return false;
    char link[64];
    char target[256];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return std::strcmp(target, want) == 0;
}

bool isTheFakePath(const char* path) {
    const char* want = std::getenv("KEL_FAKE_TONE_DEVICE");
    return want && path && std::strcmp(path, want) == 0;
}

// The number of an input event device (major 13), as the kernel gives the PC speaker's.
template <class Stat>
int asInputDevice(int result, Stat* info) {
    if (result == 0) info->st_rdev = makedev(13, 90);
    return result;
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The bits of EVIOCGBIT(type): EV_SND among the event types, SND_TONE among the sounds.
int answer(unsigned long request, void* bits) {
    unsigned type = _IOC_NR(request) - _IOC_NR(EVIOCGBIT(0, 0));
    unsigned size = _IOC_SIZE(request);
    std::memset(bits, 0, size);
    unsigned bit = type == 0 ? EV_SND : type == EV_SND ? SND_TONE : ~0u;
    if (bit / 8 < size) static_cast<unsigned char*>(bits)[bit / 8] |= 1u << (bit % 8);
    return static_cast<int>(size);
}

}  // namespace

extern "C" int stat(const char* path, struct stat* info) {
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    int result = real ? real(path, info) : -1;
    return isTheFakePath(path) ? asInputDevice(result, info) : result;
}

extern "C" int stat64(const char* path, struct stat64* info) {
    static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
    int result = real ? real(path, info) : -1;
    return isTheFakePath(path) ? asInputDevice(result, info) : result;
}

extern "C" int fstat(int fd, struct stat* info) {
    static const auto real = next<int (*)(int, struct stat*)>("fstat");
    int result = real ? real(fd, info) : -1;
    return isTheFakeDevice(fd) ? asInputDevice(result, info) : result;
}

extern "C" int fstat64(int fd, struct stat64* info) {
    static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
    int result = real ? real(fd, info) : -1;
    return isTheFakeDevice(fd) ? asInputDevice(result, info) : result;
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    bool capabilities = _IOC_TYPE(request) == 'E' && _IOC_DIR(request) == _IOC_READ &&
                        _IOC_NR(request) >= _IOC_NR(EVIOCGBIT(0, 0)) &&
                        _IOC_NR(request) < _IOC_NR(EVIOCGBIT(EV_MAX, 0));
    if (capabilities && isTheFakeDevice(fd)) return answer(request, argument);
    using Ioctl = int (*)(int, unsigned long, ...);
    static const Ioctl next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return next ? next(fd, request, argument) : -1;
}
