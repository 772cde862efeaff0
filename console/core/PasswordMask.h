#pragma once
#include <string>

// The text with every password written as "***", found by its place and
// never by looking for its value: the content of every element whose name
// ends in "Password" (any case, with or without attributes, also inside
// messages nested as escaped text, at any depth), and the password of every
// address's user information (scheme://user:password@host, whatever the
// scheme). Nothing else changes, whatever the password holds.
std::string maskPasswords(std::string text);
