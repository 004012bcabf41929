#include "codecs/decrypting_source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "codecs/codec_error.h"

namespace linkdb2txt {

DecryptingSource::DecryptingSource(ByteSource& encrypted, std::string_view key,
                                   std::size_t buffer_size)
    : encrypted_(encrypted),
      buffer_size_(std::max(buffer_size, kMinBufferSize)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size_)) {
    try {
        cipher_ = &own_cipher_.emplace(key);
    } catch (const ECodecError&) {
        key_failure_ = std::current_exception();
    }
    pass_through_ = cipher_ != nullptr && cipher_->HasWeakKey();
}

DecryptingSource::DecryptingSource(ByteSource& encrypted, const BlowfishCipher& cipher,
                                   std::size_t buffer_size)
    : encrypted_(encrypted),
      cipher_(&cipher),
      pass_through_(cipher.HasWeakKey()),
      buffer_size_(std::max(buffer_size, kMinBufferSize)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size_)) {}

void DecryptingSource::Fail(std::exception_ptr failure) {
    failure_ = failure;
    std::rethrow_exception(failure);
}

void DecryptingSource::Refill() {
    // Only reached with nothing to deliver, so at most kHeldBack bytes move.
    const std::size_t held = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, held);
    decrypted_end_ -= begin_;
    release_end_ = 0;
    begin_ = 0;
    end_ = held;

    const std::size_t want = buffer_size_ - end_;
    const std::size_t got = encrypted_.Read(buffer_.get() + end_, want);
    end_ += got;
    payload_size_ += got;
    if (payload_size_ != 0 && !cipher_) Fail(key_failure_);

    if (cipher_) {
        // The raw partial block left from before begins a block, so the
        // whole blocks counted from it are the payload's own.
        const std::span<std::uint8_t> undecrypted(buffer_.get() + decrypted_end_,
                                                  end_ - decrypted_end_);
        cipher_->DecryptBlocks(undecrypted);
        decrypted_end_ += undecrypted.size() - undecrypted.size() % BlowfishCipher::kBlockSize;
    }

    if (got == want) {
        // Whatever the rest holds, a byte with kHeldBack bytes after it is
        // no pad.  They all lie in decrypted blocks: the raw partial block is
        // shorter than kHeldBack.
        release_end_ = end_ > kHeldBack ? end_ - kHeldBack : 0;
        return;
    }
    at_end_ = true;
    if (payload_size_ == 0) return;  // an empty payload has no pad count
    std::uint64_t plaintext = 0;
    try {
        plaintext = UnpaddedSize(payload_size_, buffer_[end_ - 1]);
    } catch (const ECodecError&) {
        Fail(std::current_exception());
    }
    // The pad and its count, at most kHeldBack bytes, are all still here:
    // either nothing was delivered yet, so the whole payload is, or every
    // delivery stopped kHeldBack bytes short of the end.
    release_end_ = end_ - static_cast<std::size_t>(payload_size_ - plaintext);
}

std::size_t DecryptingSource::Read(std::uint8_t* destination, std::size_t n) {
    if (failure_) std::rethrow_exception(failure_);
    if (pass_through_) {
        if (at_end_) return 0;
        const std::size_t got = encrypted_.Read(destination, n);
        at_end_ = got < n;
        return got;
    }
    std::size_t done = 0;
    while (done < n) {
        if (begin_ == release_end_) {
            if (at_end_) break;
            Refill();
            continue;
        }
        const std::size_t count = std::min(n - done, release_end_ - begin_);
        std::memcpy(destination + done, buffer_.get() + begin_, count);
        begin_ += count;
        done += count;
    }
    return done;
}

void DecryptingSource::ReadToEnd() {
    if (failure_) std::rethrow_exception(failure_);
    if (pass_through_) {
        if (!at_end_) encrypted_.Skip(std::numeric_limits<std::uint64_t>::max());
        at_end_ = true;
        return;
    }
    for (;;) {
        begin_ = release_end_;
        if (at_end_) return;
        Refill();
    }
}

namespace {

// The plaintext's size from a non-empty payload's last bytes, with cipher.
std::uint64_t SizeFromLastBytes(std::uint64_t payload_size,
                                std::span<const std::uint8_t> last_bytes,
                                const BlowfishCipher& cipher) {
    if (cipher.HasWeakKey()) return payload_size;
    // A payload of whole blocks ends in the block that holds the count; any
    // other ends in raw bytes, the last of them the count as stored.
    std::array<std::uint8_t, kPadCountBytes> last{};
    std::copy(last_bytes.begin(), last_bytes.end(), last.begin());
    if (payload_size % BlowfishCipher::kBlockSize == 0) cipher.DecryptBlocks(last);
    return UnpaddedSize(payload_size, last[last_bytes.size() - 1]);
}

void CheckLastBytes(std::uint64_t payload_size, std::span<const std::uint8_t> last_bytes) {
    if (last_bytes.size() != std::min<std::uint64_t>(payload_size, kPadCountBytes)) {
        throw std::invalid_argument("PlaintextSize takes the payload's last 8 bytes, or all of it");
    }
}

}  // namespace

std::uint64_t PlaintextSize(std::uint64_t payload_size, std::span<const std::uint8_t> last_bytes,
                            std::string_view key) {
    CheckLastBytes(payload_size, last_bytes);
    if (payload_size == 0) return 0;
    // The key schedule (4 KiB) on the heap: a thread's stack may be small.
    const auto cipher = std::make_unique<BlowfishCipher>(key);
    return SizeFromLastBytes(payload_size, last_bytes, *cipher);
}

std::uint64_t DecryptingSource::PlaintextSizeOf(std::uint64_t payload_size,
                                                std::span<const std::uint8_t> last_bytes) const {
    CheckLastBytes(payload_size, last_bytes);
    if (payload_size == 0) return 0;
    if (!cipher_) std::rethrow_exception(key_failure_);
    return SizeFromLastBytes(payload_size, last_bytes, *cipher_);
}

}  // namespace linkdb2txt
