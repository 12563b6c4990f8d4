# cmake -DINPUT=<file> -DOUTPUT=<cpp> -DNAMESPACE=<ns> -DFUNCTION=<name> -P EmbedFile.cmake
# Writes a C++ source whose function returns the file's bytes.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}. Do not edit.\n"
"#include <cstdint>\n#include <span>\n\n"
"namespace ${NAMESPACE} {\n\n"
"static constexpr std::uint8_t const embedded_bytes[] = { ${bytes} };\n\n"
"std::span<std::uint8_t const> ${FUNCTION}()\n{\n    return embedded_bytes;\n}\n\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
