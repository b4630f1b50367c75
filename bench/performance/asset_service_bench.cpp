// SPDX-License-Identifier: MIT
// CPU time per request of each bundle entry: through the asset service, against raw Brotli
// decoding of the same bytes, and against copying a kept decoded copy (what a cache
// would cost per request). Usage: asset_service_bench <page folder> [runs]
#include "bundle_packer.hpp"
#include "fokusari/core/asset_service.hpp"

#include <algorithm>
#include <brotli/decode.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// CPU time of this thread: the machine is shared, and wall time would also count the
// time other processes hold the core.
double thread_cpu_nanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Keeps the optimiser from dropping work whose result is otherwise unused.
volatile std::size_t sink = 0;

template <typename Work> double nanoseconds_per_call(Work&& work, int calls)
{
    double start = thread_cpu_nanoseconds();
    for (int i = 0; i < calls; ++i)
        work();
    return (thread_cpu_nanoseconds() - start) / calls;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: asset_service_bench <page folder> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 11;

    auto files = fokusari::tools::pack_folder(argv[1]);
    if (!files) {
        std::fprintf(stderr, "asset_service_bench: %s\n", files.error().c_str());
        return 1;
    }
    std::vector<fokusari::core::AssetEntry> entries;
    for (const auto& file : *files)
        entries.push_back({ file.key, file.data, file.plain_size });
    fokusari::core::AssetBundle bundle(entries);
    fokusari::core::AssetService service(bundle, "fokusari://app", nullptr);

    std::printf("| Entry | Compressed | Plain | Raw decode (µs) | Service (µs) | Service / raw, "
                "median (range) | Copy of kept plain (µs) |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    double total_raw = 0, total_service = 0, total_copy = 0;
    std::size_t total_compressed = 0, total_plain = 0;
    for (const auto& entry : entries) {
        const std::string url = "fokusari://app" + std::string(entry.key);
        const std::string kept = *fokusari::core::decode_entry(entry);

        auto raw = [&] {
            std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[entry.plain_size + 1]);
            std::size_t size = entry.plain_size + 1;
            BrotliDecoderDecompress(entry.data.size(), entry.data.data(), &size, out.get());
            sink = sink + size + out[0];
        };
        auto serve = [&] {
            auto response = service.answer(url);
            sink = sink + response->body.size() + response->content_type.size();
        };
        auto copy = [&] {
            std::string body = kept;
            sink = sink + body.size() + static_cast<unsigned char>(body[0]);
        };

        // About 10 ms per measurement; the three kinds interleaved so that load from
        // other processes falls on all of them alike.
        double probe = nanoseconds_per_call(raw, 3);
        int calls = std::max(20, static_cast<int>(10e6 / std::max(probe, 1.0)));
        std::vector<double> raw_ns, service_ns, copy_ns;
        for (int run = 0; run < runs; ++run) {
            raw_ns.push_back(nanoseconds_per_call(raw, calls));
            service_ns.push_back(nanoseconds_per_call(serve, calls));
            copy_ns.push_back(nanoseconds_per_call(copy, calls));
        }
        // The ratio within each run, where both saw the same load.
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run)
            ratios.push_back(service_ns[run] / raw_ns[run]);
        auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        double r = median(raw_ns) / 1000, s = median(service_ns) / 1000, c = median(copy_ns) / 1000;
        total_raw += r;
        total_service += s;
        total_copy += c;
        total_compressed += entry.data.size();
        total_plain += entry.plain_size;
        std::printf("| %.*s | %zu | %zu | %.2f | %.2f | %.3f (%.3f–%.3f) | %.2f |\n",
            static_cast<int>(entry.key.size()), entry.key.data(), entry.data.size(),
            entry.plain_size, r, s, median(ratios), *low, *high, c);
    }
    std::printf(
        "| **all %zu entries, one request each** | %zu | %zu | %.1f | %.1f | %.3f | %.1f |\n",
        entries.size(), total_compressed, total_plain, total_raw, total_service,
        total_service / total_raw, total_copy);
    std::printf("\nmedian of %d runs per entry\n", runs);
    return 0;
}
