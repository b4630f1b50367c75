# SPDX-License-Identifier: MIT
# Included from host/tools: the asset serving benchmark. Not built by default:
#   cmake --build <build> --target asset_service_bench
#   <build>/host/tools/asset_service_bench <page folder>
pkg_check_modules(FOKUSARI_BROTLIDEC_BENCH REQUIRED IMPORTED_TARGET libbrotlidec)
add_executable(asset_service_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/asset_service_bench.cpp)
target_link_libraries(asset_service_bench PRIVATE fokusari_bundle_packing PkgConfig::FOKUSARI_BROTLIDEC_BENCH)
target_compile_options(asset_service_bench PRIVATE -Wall -Wextra)
