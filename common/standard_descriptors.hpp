// The standard descriptors 0, 1 and 2 held open for the whole process, so
// that no file the tool opens ever takes one of their numbers.
#ifndef TESTDATA_STANDARD_DESCRIPTORS_HPP
#define TESTDATA_STANDARD_DESCRIPTORS_HPP

namespace testdata {

// Opens each of standard input, output and error that the process started
// without on the null device, the wrong way round (input for writing,
// output and error for reading): a file opened later can then never become
// the one that the reports and messages go to, while every use of a closed
// one still fails with EBADF, as it would have. Call it before anything is
// opened.
void hold_standard_descriptors() noexcept;

} // namespace testdata

#endif
