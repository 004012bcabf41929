#include "collection/payload_layers.h"

namespace linkdb2txt {

PayloadLayers::PayloadLayers(ByteSource& raw, PayloadMarks marks, const BlowfishCipher* cipher,
                             const std::string& key, bool read_ahead,
                             const std::function<void(const DecryptingSource&)>& check_pad) {
    ByteSource* top = &raw;
    if (marks.encrypted) {
        top = cipher != nullptr ? &decrypting_.emplace(*top, *cipher)
                                : &decrypting_.emplace(*top, key);
        if (check_pad) check_pad(*decrypting_);
        if (marks.compressed && read_ahead) top = &decrypted_ahead_.emplace(*top);
    }
    if (marks.compressed) top = &decompressing_.emplace(*top);
    if (top != &raw && read_ahead) top = &read_ahead_.emplace(*top);
    top_ = top;
}

std::optional<std::uint64_t> PayloadLayers::DeclaredSize() const {
    if (decompressing_) return decompressing_->DeclaredSize();
    return std::nullopt;
}

void PayloadLayers::Finish(bool pad_checked) {
    if (read_ahead_) {
        // What the worker reads on is what the layers below would be asked
        // for next; its failure comes out here.
        if (decompressing_ || !pad_checked) read_ahead_->Skip(~std::uint64_t{0});
        read_ahead_->Stop();
    }
    if (decompressing_) decompressing_->DecodeToEnd();
    if (decrypted_ahead_) {
        if (!pad_checked) decrypted_ahead_->Skip(~std::uint64_t{0});
        decrypted_ahead_->Stop();
    }
    if (decrypting_ && !pad_checked) decrypting_->ReadToEnd();
}

void PayloadLayers::StopReadingAhead() {
    // The outer worker first: it may be waiting for the inner one's bytes.
    if (read_ahead_) read_ahead_->Stop();
    if (decrypted_ahead_) decrypted_ahead_->Stop();
}

}  // namespace linkdb2txt
