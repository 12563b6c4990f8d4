/*
 * Turns a badge into a short label and a spoken Spanish description, reading the count only when
 * the kind is Count.
 */
#include "platform/shared/badge_text.h"

namespace velka::platform {

std::string badge_label(Badge const& badge)
{
    if (badge.kind != Badge::Kind::Count)
        return {};
    // A count of 9 gives "9", 10 gives "9+".
    return badge.count > 9 ? "9+" : std::to_string(badge.count);
}

std::string badge_description(Badge const& badge)
{
    switch (badge.kind) {
    case Badge::Kind::Nothing:
        return {};
    case Badge::Kind::Flag:
        return "Mensajes sin leer";
    case Badge::Kind::Count:
        return std::to_string(badge.count) + (badge.count == 1 ? " mensaje sin leer" : " mensajes sin leer");
    }
    return {};
}

}
