// Runs perturb or generate as the tools do (generate on one thread), with a
// kernel set named on the command line, so that one build can weigh each
// set; and lists the sets.
#include "command/generate.hpp"
#include "cpu_features.hpp"
#include "kernels/generate_kernels.hpp"
#include "kernels/perturb_kernels.hpp"
#include "random_source.hpp"
#include "series/series_run.hpp"

#include <iostream>
#include <span>
#include <string_view>
#include <vector>

namespace {

// The set of that name, if this processor runs it; else a message.
template <class Set> const Set* find(std::span<const Set> sets, std::string_view name)
{
    for (const Set& set : sets) {
        if (set.name == name) {
            if (!testdata::runs_here(set.needs)) {
                std::cerr << "kernel_run: this processor cannot run the set " << name << '\n';
                return nullptr;
            }
            return &set;
        }
    }
    std::cerr << "kernel_run: no kernel set " << name << '\n';
    return nullptr;
}

template <class Set> void list(std::string_view tool, std::span<const Set> sets, std::string_view chosen)
{
    for (const Set& set : sets) {
        std::cout << tool << ' ' << set.name << (testdata::runs_here(set.needs) ? "" : " (not on this processor)")
                  << (set.name == chosen ? " (chosen)" : "") << '\n';
    }
}

} // namespace

int main(int argc, char* argv[])
{
    namespace generate = testdata::generate;
    namespace perturb = testdata::perturb;
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    testdata::RandomSource rng;
    rng.seed_from_clock();
    if (args.size() == 1 && args[0] == "list") {
        list("perturb", perturb::kernel_sets(), perturb::chosen_kernels().name);
        list("generate", generate::kernel_sets(), generate::chosen_kernels().name);
        return 0;
    }
    if (args.size() == 2 && args[0] == "perturb") {
        const auto* set = find(perturb::kernel_sets(), args[1]);
        return set == nullptr ? 2 : perturb::run(rng, std::cout, std::cerr, *set);
    }
    if (args.size() == 4 && args[0] == "generate") {
        const auto* set = find(generate::kernel_sets(), args[1]);
        const generate::Request request = generate::parse_arguments({args[2], args[3]}, std::cerr);
        if (set == nullptr || !request.counts) {
            return 2;
        }
        // On the calling thread alone, so that the times are the set's.
        const testdata::WriteResult result = generate::write_listing(*request.counts, rng, std::cout, *set);
        std::cout.flush();
        return !result.failed && std::cout ? 0 : 1;
    }
    std::cerr << "usage: kernel_run list | perturb SET | generate SET B G\n";
    return 2;
}
