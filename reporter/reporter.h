#pragma once
// The lightweight error reporter that every tool carries in place of the interception client:
// an error routine for the reporting traps of the tool and print libraries, and three trace
// routines for a tool that wants to be traced in the trace viewer window.
//
// Two revisions are built from the same sources: reporter (the tools') and reporter_r2 (the
// file-version viewer's), which names the full path of the executable in its texts and chains,
// puts "." before the decimals of its trace times and takes every argument as a required text.
// A program links one of them; reporter_r2 defines BULWARK_REPORTER_R2 for its users.
//
// Flags are 16-bit integers: True is -1, False is 0.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/variant.h"

// The public switches: set by a host before the first error can arise, read afresh at every
// call of bwcERROR, which changes none of them except bwcLogFile.
// Non-zero: append one record per error to bwcLogFile.
extern int16_t bwcWriteToDisk;
// The log file; an empty path at a log write becomes "error.log" (current folder) for good.
extern std::string bwcLogFile;
// Non-empty: mail a report of each error to this recipient.
extern std::string bwcAddress;
// Exactly True: bwcERROR answers 3 (abort) after its log and mail steps, with no box.
extern int16_t bwcAbort;
// Non-zero while bwcAbort is not True: the error goes on to the caller with a remote error chain
// as its source instead of being shown.
extern int16_t bwcRemote;

// Looks for the trace viewer window and, when one is known, announces the program to it.
void bwcSTART();

#if BULWARK_REPORTER_R2

// Entry and exit lines of a traced procedure; nothing until bwcSTART found a viewer.
void bwcPUSH(const std::string& module, const std::string& procedure, const std::string& arguments);
void bwcPOP(const std::string& module, const std::string& procedure, const std::string& arguments);
// Reports the current error for the trap of (module, procedure); see the first revision.
int16_t bwcERROR(const std::string& module, const std::string& procedure);

#else

// Entry and exit lines of a traced procedure; nothing until bwcSTART found a viewer. Missing
// arguments read "<missing module>", "<missing procedure>" and "<missing arguments>".
void bwcPUSH(const std::optional<vb::Variant>& module = std::nullopt,
             const std::optional<vb::Variant>& procedure = std::nullopt,
             const std::optional<vb::Variant>& arguments = std::nullopt);
void bwcPOP(const std::optional<vb::Variant>& module = std::nullopt,
            const std::optional<vb::Variant>& procedure = std::nullopt,
            const std::optional<vb::Variant>& arguments = std::nullopt);

// Reports the current run-time error for the trap of (module, procedure): an error line to the
// trace viewer, a log record, a mail, then an ending. Returns the action code: 3 abort (bwcAbort
// True, or the box's Abort), 1 Retry, 2 Ignore, 0 nothing chosen. With bwcRemote on it does not
// return: the error is raised again, with a remote error chain as its source, to the caller of
// the procedure whose trap called it. Otherwise the current error is cleared on return.
int16_t bwcERROR(const std::optional<vb::Variant>& module = std::nullopt,
                 const std::optional<vb::Variant>& procedure = std::nullopt);

#endif
