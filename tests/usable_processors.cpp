// Prints how many processors the tools count for this process, for the
// scripts that set up affinities and quotas around it.
#include "processors.hpp"

#include <cstdio>

int main()
{
    return std::printf("%u\n", testdata::usable_processors()) > 0 ? 0 : 1;
}
