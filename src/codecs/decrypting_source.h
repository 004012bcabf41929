// Temporary stand-in for the streaming decryption stage: decrypts the
// whole payload first.  Its interface is the stage's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/byte_source.h"
#include "support/byte_stream.h"

namespace linkdb2txt {

class DecryptingSource final : public ByteSource {
public:
    DecryptingSource(ByteSource& encrypted, std::string_view key);
    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    void ReadToEnd() {}

private:
    ByteStream plain_;
};

}  // namespace linkdb2txt
