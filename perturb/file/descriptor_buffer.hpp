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

    // `writes_back`: the file will be renamed over another, and Linux's
    // ext4 then writes it out to the disk before the rename returns, which
    // takes about as long as writing it; its blocks are sent on their way
    // as they are written instead, beside the work that makes the next.
    void attach(int descriptor, bool writes_back = false) noexcept
    {
        descriptor_ = descriptor;
        writes_back_ = writes_back;
        written_ = 0;
    }

    // 0, or the errno of a failed close.
    int close() noexcept;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    int descriptor_ = -1;
    bool writes_back_ = false;
    long long written_ = 0; // bytes written so far
};

} // namespace testdata::perturb

#endif
