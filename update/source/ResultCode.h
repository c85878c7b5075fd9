#pragma once

// The updater's result codes. Every layer of update_core reports failures by
// these numbers (the worker forwards them to the window unchanged); the
// functions that answer yes or no return bool and say why in the log.

namespace Updater {
namespace Result {

constexpr int Success = 0;
constexpr int UpToDate = 2;
constexpr int SocketsUnavailable = 3; // never on this platform
constexpr int TimeBudgetUsed = 7;
constexpr int NoSocket = 8;
constexpr int ConnectFailed = 9;
constexpr int SendIncomplete = 11;
constexpr int ReceiveFailed = 12;
constexpr int NotAmongReady = 13;
constexpr int ConnectTimedOut = 14;
constexpr int StatusNotOk = 15;
constexpr int Cancelled = 16;
constexpr int NoFileName = 17;
constexpr int PatchFailed = 18;
constexpr int LocalFileFailed = 19;
constexpr int LengthMismatch = 20;
constexpr int TooManyIdleWaits = 21;
constexpr int Unresolvable = 22;
// An interrupted update left a journal that cannot be read, or one that is
// not followed (another user's, writable by others, or naming folders
// outside the program folder). It is kept as it is and the run changes
// nothing; the result box says what is wrong and what to do.
constexpr int JournalUnreadable = 23;
constexpr int JournalUntrusted = 24;
// The download folder is a link (the program never makes one; wherever it
// leads, it is taken as leading out of the program folder): the run
// downloads nothing and changes nothing; the result box says so.
constexpr int DownloadFolderOutside = 25;

} // namespace Result
} // namespace Updater
