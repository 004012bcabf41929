// Whole-process -lh5- decoding of a payload file (4-byte size, then the bit
// stream), for timing beside other extractors with hyperfine:
//
//   lzh_decode_file PAYLOAD [OUTPUT]
//
// The file is read through the decompression stage as the conversion reads
// it, one fixed buffer at a time, and the output goes in pieces to OUTPUT,
// or to standard output, as an extractor writing to a pipe does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "codecs/decompressing_source.h"
#include "support/byte_source.h"
#include "support/exceptions.h"

namespace {

// A file read with stdio, the bottom stage of the benchmark's pipeline.
class StdioSource final : public linkdb2txt::ByteSource {
public:
    explicit StdioSource(const char* path) : file_(std::fopen(path, "rb")) {
        if (file_ == nullptr) throw linkdb2txt::InOutErrorFromErrno(errno);
    }
    ~StdioSource() override { std::fclose(file_); }

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        const std::size_t got = std::fread(destination, 1, n, file_);
        if (got < n && std::ferror(file_)) throw linkdb2txt::InOutErrorFromErrno(errno);
        return got;
    }

private:
    std::FILE* file_;  // open for reading until the destructor
};

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            throw linkdb2txt::InOutErrorFromErrno(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
    }
}

int Run(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: lzh_decode_file PAYLOAD [OUTPUT]\n");
        return 2;
    }
    StdioSource file(argv[1]);
    linkdb2txt::DecompressingSource stage(file);
    int fd = STDOUT_FILENO;
    if (argc == 3) {
        fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw linkdb2txt::InOutErrorFromErrno(errno);
    }
    // Pieces as large as the stage's own, so each read is one copy out.
    std::vector<std::uint8_t> piece(linkdb2txt::DecompressingSource::kDefaultOutputBuffer);
    for (;;) {
        const std::size_t got = stage.Read(piece.data(), piece.size());
        WriteAll(fd, std::span(piece.data(), got));
        if (got < piece.size()) break;
    }
    if (fd != STDOUT_FILENO && ::close(fd) != 0) throw linkdb2txt::InOutErrorFromErrno(errno);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const linkdb2txt::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
        return 1;
    }
}
