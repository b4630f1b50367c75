# SPDX-License-Identifier: MIT
# Writes a C++ source holding every <language>.mo of FOLDER as bytes, for
# host_catalogues(). Inputs: FOLDER, OUTPUT.
file(GLOB catalogues ${FOLDER}/*.mo)
list(SORT catalogues)
set(arrays "")
set(entries "")
foreach(catalogue ${catalogues})
  get_filename_component(file_name ${catalogue} NAME_WE)
  string(REPLACE "_" "-" language ${file_name})
  string(MAKE_C_IDENTIFIER "mo_${file_name}" name)
  file(READ ${catalogue} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND arrays "    constexpr char ${name}[] = \"${escaped}\";\n")
  string(APPEND entries "        { \"${language}\", std::string_view(${name}, ${size}) },\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from po/ by embed_catalogues.cmake; do not edit.\n"
  "#include \"fokusari/core/host_catalogues.hpp\"\n\n"
  "namespace fokusari::core {\n"
  "namespace {\n${arrays}"
  "    constexpr EmbeddedCatalogue catalogues[] = {\n${entries}"
  "        { {}, {} },\n"
  "    };\n"
  "}\n\n"
  "std::span<const EmbeddedCatalogue> host_catalogues()\n"
  "{\n"
  "    return std::span(catalogues).first(std::size(catalogues) - 1);\n"
  "}\n\n"
  "}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
