// An unbuffered stream buffer over a file descriptor of the C runtime, for
// output that the caller already gathers in large blocks.
#ifndef TESTDATA_DESCRIPTOR_BUFFER_HPP
#define TESTDATA_DESCRIPTOR_BUFFER_HPP

#include <streambuf>

namespace testdata::perturb {

// Writes go straight to the descriptor (in text mode on Windows, so that
// line feeds become CR LF); a failed write leaves errno set.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer() = default;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    ~DescriptorBuffer() override { close(); }

    void attach(int descriptor) noexcept { descriptor_ = descriptor; }

    // 0, or the errno of a failed close.
    int close() noexcept;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    int descriptor_ = -1;
};

} // namespace testdata::perturb

#endif
