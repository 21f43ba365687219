#pragma once
// The demo module BULWSHOW: the routines that the error buttons reach one or more levels down.
// Every routine is instrumented for the client and reports its own errors to it.

#include <cstdint>
#include <string>

#include "demo/edition.h"

// Calls IsRemote of "remote.dll", a library that is not there (error 53).
void RemoteProc();
// Sets the active window's width to FormWidth twips; a negative width is refused (error 380).
void SizeForm(int16_t FormWidth);
// Creates the component "BizSrvr.clsServer", which is not registered (error 429), and calls its
// method test (error 91 when the trap went on past the creation).
void Services_GetSpace(const std::string& sDrive);
// Asks for the space service iService of the current directory.
void ConnectDLLServices(int16_t iService);

#if BULWSHOW_VB5
// In the second build the first steps of "Device unavailable" live here, not in the window.
void Initialize(const std::string& Title, const std::string& Path);
void PositionFirst();
#endif
