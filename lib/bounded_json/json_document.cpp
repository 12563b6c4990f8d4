#include "lib/bounded_json/json_document.h"
#include "lib/bounded_json/bounded_json.h"

#include <set>
#include <string>
#include <vector>

namespace velka::bounded_json {

namespace {

using Json = nlohmann::json;

// Reads the text without building a document, to tell whether it is JSON at all and whether an
// object names a member twice, which the document alone cannot tell: it keeps one of the two.
class MemberScan final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, string_t const&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }

    bool start_object(std::size_t) override
    {
        m_open_objects.emplace_back();
        return true;
    }

    bool key(string_t& name) override
    {
        if (!m_open_objects.back().insert(name).second)
            duplicates = DuplicateMembers::Present;
        return true;
    }

    bool end_object() override
    {
        m_open_objects.pop_back();
        return true;
    }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

    DuplicateMembers duplicates { DuplicateMembers::None };

private:
    std::vector<std::set<std::string>> m_open_objects;
};

}

Result<JsonDocument> parse_document(std::string_view text, std::size_t max_depth, std::string const& not_json_message)
{
    MemberScan scan;
    if (!Json::sax_parse(text.begin(), text.end(), &scan))
        return failure(not_json_message);
    return JsonDocument { TRY(parse(text, max_depth)), scan.duplicates };
}

}
