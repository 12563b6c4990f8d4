#pragma once

#include <string>
#include <vector>

namespace velka::platform {

class App;

// The scripts given to every web view, in injection order.
std::vector<std::string> compose_page_scripts(App const&);

}
