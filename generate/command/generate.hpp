// generate's logic: the command line, the usage text and the listing of a
// random instance of B + G slots.
#ifndef TESTDATA_GENERATE_HPP
#define TESTDATA_GENERATE_HPP

#include "random_source.hpp"
#include "team/work_plan.hpp"
#include "write_result.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testdata::generate {

struct KernelSet;

struct Counts {
    std::int32_t b = 0;
    std::int32_t g = 0;
};

// The part of the program path after its last separator, the slash or the
// backslash.
std::string base_name(std::string_view program_path);

// What the command line asks for: the usage text, an instance, or nothing
// because an argument was refused (the reason has been printed).
struct Request {
    bool usage = false;
    std::optional<Counts> counts;
};

// Converts and checks the arguments that follow the program path; prints
// the reason for a refusal on `errors`.
Request parse_arguments(const std::vector<std::string_view>& args, std::ostream& errors);

// Prints the usage text; returns the exit status, which is 1 either way.
int print_usage(std::string_view base, std::ostream& out, std::ostream& errors);

// Prints N and the N slots of a random instance for counts that
// parse_arguments accepted, making all draws in their fixed order, with the
// kernels of `kernels`, on the threads of `plan`: on one, or where no
// thread starts, on the calling thread alone. The bytes are the same
// whatever the plan.
WriteResult write_listing(Counts counts, RandomSource& rng, std::ostream& out, const KernelSet& kernels,
                          const WorkPlan& plan = {});

// write_listing on the threads that pay on this machine, with a failure
// reported on `errors`; returns the exit status.
int print_listing(Counts counts, RandomSource& rng, std::ostream& out, std::ostream& errors, const KernelSet& kernels);

} // namespace testdata::generate

#endif
