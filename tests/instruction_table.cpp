// Prints the instruction sets of common/instruction_sets.hpp for the
// scripts that check the build against them, so that no script reads C++:
//   targets       each kernel namespace beyond the baseline and its target
//                 ("avx2 avx2,bmi,bmi2,popcnt")
//   implications  each target name with the features the compilers take it
//                 to imply ("sse4.1 sse3 ssse3 sse41")
#include "instruction_sets.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char* argv[])
{
    const std::string_view table = argc == 2 ? argv[1] : "";
    if (table == "targets") {
#define TESTDATA_PRINT_TARGET(space, target) std::printf("%s %s\n", #space, target);
        TESTDATA_KERNEL_TARGETS(TESTDATA_PRINT_TARGET)
#undef TESTDATA_PRINT_TARGET
        return 0;
    }
    if (table == "implications") {
        for (const auto& target : testdata::detail::target_names) {
            std::printf("%.*s", static_cast<int>(target.name.size()), target.name.data());
            for (const auto& feature : testdata::feature_names) {
                if ((target.features & feature.feature) != 0) {
                    std::printf(" %.*s", static_cast<int>(feature.name.size()), feature.name.data());
                }
            }
            std::printf("\n");
        }
        return 0;
    }
    std::fprintf(stderr, "usage: instruction_table targets|implications\n");
    return 2;
}
