#pragma once
#include <ostream>
#include <string>
#include <vector>

// `camsim audit RECORDING [--truth FILE] [--camera N]`: the findings on
// `out`, errors on `err`. Returns 0 when no frame is missing, 1 when some
// are, 2 when the command line, the recording or the truth cannot be read.
int runAudit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
