// The exit codes of phylomet-cli, the same for every command, for scripts to test.
#pragma once

namespace cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 1;         // wrong usage, or an input file that cannot be read
inline constexpr int kExitNoInstrument = 2;  // none attached, or it cannot be opened
inline constexpr int kExitNoAnswer = 3;      // the instrument stopped answering (or went away)
inline constexpr int kExitNotWritten = 4;    // an output could not be written
inline constexpr int kExitPartial = 5;       // done, but the instrument holds more than was transferred

}  // namespace cli
