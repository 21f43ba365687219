#pragma once
// The texts the report dialog and the error log share: how an entry of the error tables, the
// trace snapshot and the remote error chain read in a report, and the call tree at the error.

#include <cstdint>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"

namespace bulwark {

// The first part of a joined text: the caller's own, before the first " << ".
std::string beforeChain(const std::string& text);

// count tabs; none for a count below 1.
std::string tabs(int count);

// The last entry of the tables a hop count reaches: a longer chain than the tables hold is read
// as far as they go.
int lastEntry(int16_t hopCount);

// "Runtime error " & number & ", " & description.
std::string errorText(const ErrorEntry& entry);

// " on line " & line for a line above 0, else nothing.
std::string onLine(int32_t line);

// The number a snapshot text begins with: the trace level it was taken at (0 for an empty text,
// a text that does not begin with a number, or an index the snapshot does not hold).
int snapshotNumber(const ClientState& c, int index);

// The trace level recorded with the error, no deeper than the snapshot holds.
int snapshotLevel(const ClientState& c);

// How deep the rows of a call tree go. The dialog indents each traced level once; the error log
// reads as a staircase, every Code row, and every Trap row of a level without one, moving all
// later rows one tab deeper.
enum class CallTreeStyle { Dialog, Staircase };

// The rows of the call tree for the error in the error tables, first to last: each traced level
// of the snapshot, its code pointers and the trap that reported the error, the innermost traced
// procedure when another one reported it, then each link of a remote chain.
std::vector<std::string> callTreeRows(const ClientState& c, CallTreeStyle style);

}  // namespace bulwark
