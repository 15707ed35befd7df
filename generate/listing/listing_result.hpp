// What a listing's writing came to.
#ifndef TESTDATA_LISTING_RESULT_HPP
#define TESTDATA_LISTING_RESULT_HPP

namespace testdata::generate {

enum class Outcome { ok, write_error };

struct Result {
    Outcome outcome = Outcome::ok;
    int error_number = 0; // errno of the failed write, or 0
};

} // namespace testdata::generate

#endif
