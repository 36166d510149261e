// The file manager's library: file-creation mask, identity and its error codes.
#pragma once

extern "C" {

// Sets the file manager's file-creation mask; returns the one in force before.
unsigned int WfmLibUmask(void);
// Puts back a mask that WfmLibUmask returned.
void WfmLibRestoreUmask(unsigned int mask);
// Switches the process to the identity of `user`. Negative on failure (errno set).
int WfmLibUGIDSet(int how, const char* user);
// The error code to report for the last failed call of this library.
int WfmLibGetErr(void);
// The error code for an errno value and two texts.
int WfmParseErrnoToError(int error, const char* first, const char* second);

}
