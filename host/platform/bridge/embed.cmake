# SPDX-License-Identifier: MIT
# Turns the bridge scripts into a C++ source at build time, so the scripts stay plain
# JavaScript files in the tree. Inputs: PAGE_WORLD, HOST_WORLD, OUTPUT.
file(READ ${PAGE_WORLD} page_world)
file(READ ${HOST_WORLD} host_world)
file(WRITE ${OUTPUT}.tmp
  "// Generated from host/platform/bridge/*.js; do not edit.\n"
  "#include \"platform/bridge_scripts.hpp\"\n"
  "namespace fokusari::platform {\n"
  "const char* const bridge_page_world_script = R\"__bridge__(${page_world})__bridge__\";\n"
  "const char* const bridge_host_world_script = R\"__bridge__(${host_world})__bridge__\";\n"
  "}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
