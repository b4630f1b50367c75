# SPDX-License-Identifier: MIT
# Turns a text file into a C++ source defining `const char* const NAME` at build time.
# Inputs: INPUT, NAME, OUTPUT.
file(READ ${INPUT} text)
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT}; do not edit.\n"
  "extern const char* const ${NAME};\n"
  "const char* const ${NAME} = R\"__text__(${text})__text__\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
