#pragma once
#include <string>

// The name of the first ".mdb" file in the DB folder beside the program folder,
// in the order the directory listing returns them (not sorted), skipping
// folders, hidden files and anything that is not a plain file; empty text when
// there is none or the folder does not exist.
std::string firstAccessFileName(const std::string& programFolder);
