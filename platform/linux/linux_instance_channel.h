#pragma once

#include "platform/instance_channel.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace velka::platform::linux_backend {

// The instance channel on the D-Bus session bus. It needs GIO alone, so that the launcher can
// link it without the toolkit.
//
// It keeps the contract of a named mutex and a message window:
// - Scope: the session bus is the user's login session, as the session namespace of a named
//   mutex is; another session has another bus and never sees this one's instance.
// - First owner wins atomically: the lock is the application identifier as a well-known name,
//   requested without queueing. The bus daemon grants a name to one connection at a time, so of
//   any number of launches exactly one becomes the owner and every other learns at once that
//   the name exists. The bus drops the name when its owner's connection closes, as the system
//   frees a mutex when its process ends, however it ended.
// - The message window: the owner exports an object at a path derived from the identifier
//   whose hand-off method takes the same kind number and the same payload bytes as the window
//   message, and answers the same number. Its calls are dispatched by the main loop on the main
//   thread, as a window procedure runs on the thread that made the window. Once the object is
//   exported, the owner also takes a second well-known name, the receiver's, which a later
//   launch looks up as FindWindowW looks up the window by its names.
// - A later launch may find the lock taken a moment before the receiver exists, as it may find
//   the mutex before the window; its look fails until the receiver's name is owned. The look
//   asks the bus daemon alone, which answers even when the first instance is stopped or hung;
//   only the hand-off itself waits on the first instance, and no longer than its time-out.
class LinuxInstanceChannel final : public InstanceChannel {
public:
    // The channel on a connection of its own to the session bus; null when the session has none
    // that answers in time.
    static std::shared_ptr<LinuxInstanceChannel> create_for_session_bus();
    // The channel on a connection of the caller's choice; the channel takes a reference.
    static std::shared_ptr<LinuxInstanceChannel> create(GDBusConnection*);
    ~LinuxInstanceChannel() override;

    Result<InstanceRole> claim(std::string const& app_id) override;
    // Whether some connection holds the instance lock, without trying to take it: the launcher's
    // quick look before it loads the program, whose own claim still decides. A later launch may
    // go on with find_first_instance() and send() after it.
    Result<bool> lock_is_taken(std::string const& app_id);
    Result<> listen(HandoffReceiver) override;
    void release() override;
    bool find_first_instance() override;
    Result<std::uint32_t> send(std::uint32_t kind, std::span<std::uint8_t const> payload,
        std::chrono::milliseconds timeout) override;
    std::vector<std::string> launch_arguments() const override;

private:
    explicit LinuxInstanceChannel(GDBusConnection*);
    void use_names_of(std::string const& app_id);
    static void handle_method_call(GDBusConnection*, char const* sender, char const* object_path,
        char const* interface_name, char const* method_name, GVariant* parameters, GDBusMethodInvocation*,
        gpointer self);

    GDBusConnection* m_connection { nullptr };
    std::string m_name;
    std::string m_receiver_name;
    std::string m_object_path;
    std::string m_interface_name;
    bool m_owns_name { false };
    bool m_owns_receiver_name { false };
    unsigned m_registration { 0 };
    GDBusNodeInfo* m_introspection { nullptr };
    HandoffReceiver m_receiver;
    // The first instance's unique connection name, once a later launch has found it.
    std::string m_first_instance;
};

}
