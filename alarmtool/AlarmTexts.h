#pragma once

// The tool's own texts: its string table and the texts of its message boxes.
namespace alarm_text {
inline constexpr char dialogCaption[] = "Motion Detection Testing";
inline constexpr char exitButton[] = "Exit";
inline constexpr char testButton[] = "Test";
inline constexpr char locationLabel[] = "Device Location";

// String 103, shown when the socket layer cannot be started.
inline constexpr char socketStartFailed[] = "Windows sockets 啟始失敗。";

inline constexpr char locationEmpty[] = "Device Location should not be empty";
inline constexpr char socketCreateError[] = "Socket Create Error";
inline constexpr char socketConnectFailed[] = "Socket Connect Failed";
inline constexpr char socketSendFailed[] = "Socket Send Failed";
inline constexpr char socketSendOk[] = "Socket Send OK";
} // namespace alarm_text
