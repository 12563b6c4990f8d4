/*
 * Builds a regex in two stages, parsing and then compiling, and returns the error of whichever
 * stage fails. Matching only reads the finished program, which copies of a Regex share.
 */
#include "lib/urlpattern/regex.h"
#include "lib/urlpattern/regex_program.h"
#include "lib/utf8/utf8.h"

namespace velka::urlpattern {

Result<Regex> Regex::create(std::string_view pattern, CaseSensitivity case_sensitivity)
{
    auto parsed = TRY(regex_detail::parse_pattern(utf8::decode_lossy(pattern)));
    return Regex { TRY(regex_detail::compile_program(parsed, case_sensitivity)) };
}

size_t Regex::capture_count() const
{
    return m_program->capture_count;
}

std::optional<Regex::Captures> Regex::exec(std::string_view input) const
{
    return regex_detail::run_program(*m_program, input);
}

}
