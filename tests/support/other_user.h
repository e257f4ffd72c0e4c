// A step of a test run as another user, in a child process: for the cases that need a
// second user, which only root can be (POSIX).
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kel::test {

// The second user of the tests, which only root can act as.
constexpr uid_t nobody = 65534;
inline bool canActAsOthers() { return geteuid() == 0; }

// Runs step as the user nobody in a child process; its result, or -1 when the child did
// not end by itself.
inline int asNobody(const std::function<int()>& step) {
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(250);
        _exit(step());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs step as the user uid in a child process with the umask given; its result, -1
// when the child did not end by itself, or the signal that ended it, negated.
inline int asUser(uid_t uid, mode_t mask, const std::function<int()>& step) {
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(250);
        umask(mask);
        _exit(step());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kel::test
