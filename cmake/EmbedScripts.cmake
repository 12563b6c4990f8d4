# Turns page scripts into C++ string constants: cmake -DOUTPUT=<header> -DNAMESPACE=<namespace>
# -DSCRIPTS=<a.js;b.js> -P cmake/EmbedScripts.cmake. Each script becomes <namespace>::<file stem>_js,
# written as a raw string literal so that the JavaScript stays byte for byte as it is in the file.
set(delimiter "velka_js")
set(text "#pragma once\n\n// Generated from page scripts (*.js). Do not edit.\n\nnamespace ${NAMESPACE} {\n")
foreach(script IN LISTS SCRIPTS)
  get_filename_component(stem ${script} NAME_WE)
  file(READ ${script} source)
  string(FIND "${source}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} contains the raw string delimiter )${delimiter}\"")
  endif()
  string(APPEND text "\ninline constexpr char const ${stem}_js[] = R\"${delimiter}(${source})${delimiter}\";\n")
endforeach()
string(APPEND text "\n}\n")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
