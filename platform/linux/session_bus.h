#pragma once

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>

namespace velka::platform::linux_backend {

// How long connecting to the session bus may take, the authentication and the bus's greeting
// included. A session bus answers in a millisecond or two, a few tens on a loaded machine; one
// that says nothing for this long is treated as no bus at all, and the program starts without
// the single-instance guard and without desktop notifications rather than hang before its window.
inline constexpr std::chrono::milliseconds session_bus_connect_timeout { 3'000 };

// The session bus's address as the session gives it: the environment's, else the user's bus
// socket in the runtime folder. Never a bus to be started: with neither, there is none.
std::optional<std::string> session_bus_address();

// A connection of the caller's own to the session bus, null when there is none or it does not
// answer within the time-out. A bus that closes the connection, or goes away, never ends the
// program: the connection only reports itself closed. Its signals and replies are dispatched on
// the default main context.
GDBusConnection* open_session_bus(std::chrono::milliseconds timeout = session_bus_connect_timeout);
GDBusConnection* open_bus_at(std::string const& address, std::chrono::milliseconds timeout = session_bus_connect_timeout);

// Before anything of the process looks for the session bus: a bus that cannot be used is
// replaced, for the whole process and the web engine's, by an address that fails at once without
// starting a bus, in a folder that exists and only the user may write to. The engine's sandbox
// aborts when the address's folder is missing, and the bus library would otherwise start a bus of
// its own for the display when no address is set, and leave it running. The bus's connection is
// returned when it answered (the caller owns it). It sets the environment: call it before the
// process starts threads that read it.
GDBusConnection* settle_session_bus();

}
