#pragma once
#include "RecordingDialogs.h"

#include <chrono>
#include <cstddef>
#include <string>

// The most a message box may hold and still be read by a person.
inline constexpr std::size_t ReadableBoxBytes = 8192;

bool isUtf8(const std::string& text);

// Checks that a box is one a person can read: some text, valid UTF-8, not
// longer than a screen's worth.
void expectReadable(const RecordingDialogs::Box& box);

// Waits until a TCP connection to the loopback port is established (as
// /proc/net/tcp lists it); false when none came within the limit.
bool waitForConnection(int port, std::chrono::seconds limit);
