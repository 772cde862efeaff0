/*
 * Forks and execs a program whose life is bound to the parent's through the kernel's parent-death
 * signal.
 */
#include "TiedChild.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <stdexcept>

pid_t startTiedChild(const std::string& program, const std::vector<std::string>& args, int out, int err)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into all, which must not change from here on. Both are built before the
    // fork because allocating is not async-signal-safe.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    // Between fork and exec only async-signal-safe calls: the tests have threads.
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot start " + program);
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the test ended before the line above
            ::_exit(127);
        // dup2 leaves close-on-exec off on the copy, so out and err may themselves be O_CLOEXEC
        // descriptors.
        if (::dup2(out, STDOUT_FILENO) < 0 || (err != -1 && ::dup2(err, STDERR_FILENO) < 0))
            ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}
