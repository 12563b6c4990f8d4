#pragma once

namespace velka::handoff {

// The kinds of installer that the hand-off knows how to start.
enum class InstallerKind {
    Nsis,
    Msi,
    Deb,
};

}
