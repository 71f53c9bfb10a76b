// Exit statuses of qlxconv. A conversion exits with the filter's own status
// code (0 to 13, see qlx26t.h); the values below are qlxconv's own and lie
// outside that range so a script can tell them apart.
#pragma once

namespace qlxconv {

constexpr int kExitOk = 0;
constexpr int kExitCheckFailed = 1;  // check: a document is not well formed
constexpr int kExitUsage = 64;       // the command line cannot work as given
// The input's bytes are not what they would be read as: compressed in a way
// qlxconv does not unpack, a damaged gzip, binary data taken for text or a
// stream, text that does not decode as its byte-order mark says.
constexpr int kExitDataError = 65;
constexpr int kExitNoLibrary = 69;  // libqlx26t.so or its QLXT cannot be found
constexpr int kExitHostIo = 74;     // qlxconv's own file work failed (temporary files, stdout)
// The filter's own status for a cancel, kept by the commands that run no
// filter, so that Ctrl-C ends every command alike.
constexpr int kExitCancelled = 13;

}  // namespace qlxconv
