#pragma once
#include <ostream>
#include <string>
#include <vector>

// camsim site FILE: prints, for each process of the site file, its host and
// the camsim command that starts it there. Exit status 0, or 2 with the
// fault on `err` when the file cannot be used.
int runSite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
