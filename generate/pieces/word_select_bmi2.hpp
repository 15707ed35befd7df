// The selection's select in a word by BMI2's bit deposit. Included by the
// kernel files built for BMI2 inside their set's namespace and target
// region, after <bit>, <cstdint> and <immintrin.h>.
#ifndef TESTDATA_WORD_SELECT_BMI2_HPP
#define TESTDATA_WORD_SELECT_BMI2_HPP

// The deposit puts a single bit at the place of the wanted set bit: as
// select_in_word() in two instructions.
inline unsigned select_by_deposit(std::uint64_t bits, unsigned rank) noexcept
{
    return static_cast<unsigned>(std::countr_zero(_pdep_u64(std::uint64_t{1} << rank, bits)));
}

#endif
