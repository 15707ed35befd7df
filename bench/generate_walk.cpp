// The straightforward generator that the tests use as their model, as a
// program, so that the benchmark can time generate against it.
#include "model.hpp"
#include "test_support.hpp"

#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: generate_walk B G\n";
        return 1;
    }
    const auto b = static_cast<std::int32_t>(std::atol(argv[1]));
    const auto g = static_cast<std::int32_t>(std::atol(argv[2]));
    const auto seconds = test_support::unix_seconds();
    std::cout << model::generate_listing(b < 0 ? 0 : b, b < 0 ? b + g : g, static_cast<std::uint32_t>(seconds));
    return std::cout.flush() ? 0 : 1;
}
