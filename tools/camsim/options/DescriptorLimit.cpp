/*
 * Lifts the soft descriptor limit to the hard one, then tests the caller's need against the hard
 * limit.
 */
#include "DescriptorLimit.h"

#include <sys/resource.h>

std::string raiseDescriptorLimit(long needed)
{
    // An unreadable limit returns the same empty string as a fit, so the caller gets no message.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_max == RLIM_INFINITY || static_cast<rlim_t>(needed) <= limit.rlim_max)
        return {};
    return "these cameras need about " + std::to_string(needed) + " open files, and this system allows "
        + std::to_string(limit.rlim_max) + " (ulimit -Hn); raise the hard limit (LimitNOFILE= in systemd, "
        + "--ulimit nofile= in a container) or run fewer cameras in each process";
}
