// generate B G: prints a random instance of B + G slots, or the usage text.
#include "command/generate.hpp"
#include "descriptor_buffer.hpp"
#include "kernels/generate_kernels.hpp"
#include "memory_exhaustion.hpp"
#include "random_source.hpp"
#include "standard_descriptors.hpp"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char* argv[])
{
    // Before any file is opened: none may become standard output or error.
    testdata::hold_standard_descriptors();
    namespace generate = testdata::generate;
    return testdata::status_unless_exhausted("generate", std::cerr, nullptr, [argc, argv] {
        const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        const generate::Request request = generate::parse_arguments(args, std::cerr);
        if (request.usage) {
            return generate::print_usage(generate::base_name(argc > 0 ? argv[0] : ""), testdata::standard_output(),
                                         std::cerr);
        }
        if (!request.counts) {
            return 1;
        }
        // Seeded only once the counts are known to be usable.
        testdata::RandomSource rng;
        rng.seed_from_clock();
        return generate::print_listing(*request.counts, rng, testdata::standard_output(), std::cerr,
                                       generate::chosen_kernels());
    });
}
