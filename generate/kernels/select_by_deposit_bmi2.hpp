// The select in a word by BMI2's bit deposit, for the selection kernels
// built for BMI2. Included by each of them inside its set's namespace and
// target region, after <bit>, <cstdint> and <immintrin.h>.
#ifndef TESTDATA_SELECT_BY_DEPOSIT_BMI2_HPP
#define TESTDATA_SELECT_BY_DEPOSIT_BMI2_HPP

// The deposit puts a single bit at the place of the wanted set bit: as
// select_in_word() in two instructions.
inline unsigned select_by_deposit(std::uint64_t bits, unsigned rank) noexcept
{
    return static_cast<unsigned>(std::countr_zero(_pdep_u64(std::uint64_t{1} << rank, bits)));
}

#endif
