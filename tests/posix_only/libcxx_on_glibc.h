// libc++ 14 on glibc 2.30 and later waits on a condition with pthread_cond_clockwait,
// which glibc declares only to GNU programs; a compile against POSIX alone declares it
// here, for libc++'s own use.
#pragma once

#include <pthread.h>

extern "C" int pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t,
                                      const struct timespec*);
