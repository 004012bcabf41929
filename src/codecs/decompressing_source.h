// Temporary stand-in for the streaming -lh5- stage: decodes the whole
// payload first.  Its interface is the stage's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/byte_source.h"
#include "support/byte_stream.h"

namespace linkdb2txt {

class DecompressingSource final : public ByteSource {
public:
    explicit DecompressingSource(ByteSource& compressed);
    std::size_t DeclaredSize() const { return declared_; }
    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    void DecodeToEnd() {}

private:
    ByteStream decoded_;
    std::size_t declared_ = 0;
};

}  // namespace linkdb2txt
