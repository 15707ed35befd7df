// The yardstick for perturb: a plain C copy of one file to another, in
// blocks of the size perturb writes, with nothing done to the bytes.
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: file_copy FROM TO\n", stderr);
        return 2;
    }
    std::FILE* from = std::fopen(argv[1], "rb");
    std::FILE* to = from != nullptr ? std::fopen(argv[2], "wb") : nullptr;
    if (to == nullptr) {
        std::perror("file_copy");
        return 1;
    }
    constexpr std::size_t block = std::size_t{1} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(block);
    std::size_t got = 0;
    while ((got = std::fread(buffer.get(), 1, block, from)) != 0) {
        if (std::fwrite(buffer.get(), 1, got, to) != got) {
            std::perror("file_copy");
            return 1;
        }
    }
    const bool ok = std::ferror(from) == 0 && std::fclose(to) == 0;
    std::fclose(from);
    if (!ok) {
        std::perror("file_copy");
    }
    return ok ? 0 : 1;
}
