#pragma once

#include <string>
#include <string_view>

namespace velka::platform {

// A menu label as a native menu takes it with its access key: the marker goes before the first
// letter of the label that is the access key in either case, and every marker character of the
// label itself is doubled, so that it shows as itself. GTK's marker is '_', Win32's '&'. An
// access key of 0, or one the label lacks, marks nothing.
std::string label_with_access_key(std::string_view label, char access_key, char marker);

}
