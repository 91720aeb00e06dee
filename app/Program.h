#pragma once

namespace hunde {

// Exit status after a failure during start-up that the user chose to ignore.
constexpr int StartupFailureExitCode = 217;

// The whole program: start-up, the event loop, and the exit status.
int runProgram(int &argc, char **argv);

} // namespace hunde
