// Whole-process -lh5- decoding of a payload file (4-byte size, then the bit
// stream), for timing beside other extractors with hyperfine:
//
//   lzh_decode_file [--memory] PAYLOAD [OUTPUT]
//
// The output goes to OUTPUT, or to standard output.  By default it is
// streamed in pieces, as an extractor writing to a pipe does; --memory
// decodes into one stream first, as the converter does, and then writes
// it.  The input is read into memory first, as the converter reads
// collections.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "codecs/lzh_decoder.h"
#include "codecs/lzh_sink_decoder.h"
#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "support/file_io.h"

namespace {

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
    bool memory = false;
    int arg = 1;
    if (arg < argc && std::string(argv[arg]) == "--memory") {
        memory = true;
        ++arg;
    }
    if (argc - arg < 1 || argc - arg > 2) {
        std::fprintf(stderr, "usage: lzh_decode_file [--memory] PAYLOAD [OUTPUT]\n");
        return 2;
    }
    linkdb2txt::ByteStream payload;
    linkdb2txt::InputFile(argv[arg]).ReadRest(payload);
    payload.SetPosition(0);  // DecompressPayload decodes from the position on
    int fd = STDOUT_FILENO;
    if (argc - arg == 2) {
        fd = ::open(argv[arg + 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw linkdb2txt::InOutErrorFromErrno(errno);
    }
    if (memory) {
        linkdb2txt::ByteStream decoded;
        linkdb2txt::DecompressPayload(payload, decoded);
        WriteAll(fd, decoded.Bytes());
    } else {
        linkdb2txt::DecompressPayloadTo(payload.Bytes(),
                                        [fd](std::span<const std::uint8_t> piece) {
                                            WriteAll(fd, piece);
                                        });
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
