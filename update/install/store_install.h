#pragma once

#include <optional>
#include <string>

namespace velka::update::install {

// What tells a store installation apart, gathered from the system so that the rule itself stays
// a plain function of it.
struct StoreInstallFacts {
    // The running executable's full path as UTF-8 text (invalid bytes are allowed); none when the
    // system could not say.
    std::optional<std::string> executable_path;
    // Flatpak sets FLATPAK_ID in its sandbox; Snap sets SNAP. The file /.flatpak-info is no
    // sign of its own: the web engine's own sandbox makes one on the host when it runs as root.
    std::optional<std::string> flatpak_id;
    std::optional<std::string> snap;
};

// Whether the program was installed by a store that also updates it: an executable in the
// Windows store-application folder, or a program running inside a Flatpak or Snap sandbox.
bool is_store_install(StoreInstallFacts const&);

// Reads the sandbox markers of this process (only Linux has them) next to the given path.
StoreInstallFacts current_store_install_facts(std::optional<std::string> executable_path);

}
