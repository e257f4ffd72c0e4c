// Preloaded by an end-to-end test into a real program: the terminal named by
// KEL_FAKE_TONE_DEVICE (a pty's slave, whose master the test reads) answers the input
// layer's capability questions as the PC speaker's tone device does, EV_SND with
// SND_TONE, so that the tone events written to it can be read back. Every other ioctl
// is the C library's own.
#include <dlfcn.h>
#include <linux/input.h>
#include <sys/ioctl.h>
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
