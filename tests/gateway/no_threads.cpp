// Preloaded into a program under test: while the file named by KIVO_TEST_NO_THREADS exists, no
// thread can be started (pthread_create fails with EAGAIN, as at a process or memory limit).

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const char* flag = std::getenv("KIVO_TEST_NO_THREADS");
    if (flag != nullptr && ::access(flag, F_OK) == 0) return EAGAIN;
    return real(thread, attr, start, arg);
}
