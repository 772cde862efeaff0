#pragma once
#include <string>

// Raises this process's limit of open descriptors to the most the system
// allows, and says whether `needed` fit under it: empty when they do, else
// a sentence telling how many were needed, how many are allowed and what
// to do.
std::string raiseDescriptorLimit(long needed);
