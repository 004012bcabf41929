#include "platform/file_io.h"

#include <algorithm>
#include <new>

#include "platform/exit_cleanup.h"
#include "platform/output_file_system.h"
#include "support/byte_stream.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

// The longest file name, one step of a path, that most file systems take:
// 255 bytes on POSIX systems (NAME_MAX), 255 UTF-16 units on Windows, of
// which a UTF-8 name never has more than it has bytes.
constexpr std::size_t kMaxLeaf = 255;

// Letters and digits at the end of a temporary name: 36^6, some two
// billion names, so that a collision, which the exclusive create catches
// and retries anyway, is rare.  Lower case only: Windows names ignore case.
constexpr std::size_t kRandomLetters = 6;
constexpr std::string_view kRandomAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// SplitMix64's finaliser: numbers that differ in one bit (a seed and the
// next attempt) give unrelated names.
std::uint64_t MixBits(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

}  // namespace

std::string TemporaryNameBeside(std::string_view output, std::size_t leaf_start,
                                std::uint64_t random) {
    std::string_view leaf = output.substr(leaf_start);
    // "." + leaf + "." + tag + "-" + letters
    constexpr std::size_t kRoom = kMaxLeaf - (3 + kTemporaryTag.size() + kRandomLetters);
    leaf = leaf.substr(0, Utf8PrefixLength(leaf, kRoom));
    std::string name(output.substr(0, leaf_start));
    name += '.';
    name += leaf;
    name += '.';
    name += kTemporaryTag;
    name += '-';
    random = MixBits(random);
    // In 64 bits also where size_t has 32.
    const std::uint64_t letters = kRandomAlphabet.size();
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        name += kRandomAlphabet[static_cast<std::size_t>(random % letters)];
        random /= letters;
    }
    return name;
}

OutputFile::OutputFile(const std::string& name, StreamOutput stream) : stream_(stream) {
    using namespace output_system;
    const OutputKind kind = LookAtOutput(name, place_);
    if (kind == OutputKind::kInPlace) {
        StartInPlace();
        return;
    }
    // An existing OUTPUT that this user may not write is refused as the
    // plain create refuses it, not replaced.  What carries over comes from
    // this open file, whatever happens to the name meanwhile.
    FileHandle model;
    int error = 0;
    if (kind == OutputKind::kReplaceable) {
        const Outcome opened = OpenModel(place_, model, error);
        if (opened == Outcome::kInPlace) {
            StartInPlace();
            return;
        }
        if (opened != Outcome::kDone) ThrowOutputError(error);
    }

    const std::uint64_t seed = RandomSeed();
    for (int attempt = 1;; ++attempt) {
        std::string temporary = TemporaryNameBeside(place_.base, place_.leaf_start,
                                                    seed + static_cast<std::uint64_t>(attempt));
        // A name longer than any path the system takes (or a second
        // OutputFile at once) is written in place.
        if (!PrepareCleanup(place_.folder.Native(), temporary)) {
            StartInPlace();
            return;
        }
        const Outcome created = CreateTemporary(place_, temporary, model, file_, error);
        if (created == Outcome::kDone) {
            temporary_ = std::move(temporary);
            break;
        }
        if (created == Outcome::kExists && attempt < kCreateAttempts) continue;
        // The folder refuses new files: OUTPUT itself may still be open to
        // writing.
        if (created == Outcome::kInPlace) {
            StartInPlace();
            return;
        }
        ThrowOutputError(error);
    }

    // What the new file cannot be given, it must not lose: OUTPUT is then
    // written in place, which keeps it all.
    const Outcome carried = model.IsOpen() ? CarryOver(model, file_, error) : Outcome::kDone;
    if (carried == Outcome::kDone) return;
    file_.Close();
    RemoveTemporary();
    if (carried != Outcome::kInPlace) ThrowOutputError(error);
    StartInPlace();
}

void OutputFile::OpenInPlace() {
    int error = 0;
    if (output_system::OpenInPlace(place_, file_, error) != output_system::Outcome::kDone) {
        output_system::ThrowOutputError(error);
    }
}

void OutputFile::ReplaceOutput() {
    using namespace output_system;
    int error = 0;
    const Outcome renamed = RenameOver(place_, temporary_, error);
    if (renamed == Outcome::kDone) {
        temporary_.clear();
        return;
    }
    // Another program holds OUTPUT open in a way that lets it be written
    // but not replaced (Windows): the export is copied into it instead,
    // as where OUTPUT is written in place from the start.
    FileHandle complete;
    if (renamed == Outcome::kInPlace &&
        OpenTemporary(place_, temporary_, complete, error) == Outcome::kDone) {
        // A failure here leaves the temporary file to the destructor.
        CopyToOutput(complete);
        CloseFile();
        complete.Close();
        RemoveTemporary();
        return;
    }
    RemoveTemporary();
    ThrowOutputError(error);
}

OutputFile::~OutputFile() {
    file_.Close();
    RemoveTemporary();
}

void OutputFile::RemoveTemporary() noexcept {
    if (temporary_.empty()) return;
    // The armed file is this temporary file; removed by the name prepared
    // for the handlers, which takes no memory.
    RemoveArmedFile();
    temporary_.clear();
}

EFOpenError OpenError(const std::string& name, const std::string& system_text) {
    return EFOpenError("Cannot open file \"" + PrintableName(ExpandFileName(name)) + "\". " +
                       system_text);
}

InputFile::InputFile(const std::string& name) : file_(Open(name)), opened_(CurrentStamp()) {}

std::optional<std::uint64_t> InputFile::Size() const {
    if (!opened_) return std::nullopt;
    return opened_->size;
}

std::size_t InputFile::Read(std::uint8_t* destination, std::size_t n) {
    if (ended_ || n == 0) return 0;
    std::size_t got = 0;
    if (opened_) {
        const std::uint64_t left = opened_->size - std::min(position_, opened_->size);
        got = ReadFromOffset(position_, destination,
                             static_cast<std::size_t>(std::min<std::uint64_t>(n, left)));
    } else {
        got = ReadOn(destination, n);
    }
    position_ += got;
    if (got < n) ended_ = true;
    return got;
}

std::uint64_t InputFile::Skip(std::uint64_t n) {
    if (!opened_) return ByteSource::Skip(n);  // Read counts the position
    if (ended_) return 0;
    const std::uint64_t step = std::min(n, opened_->size - std::min(position_, opened_->size));
    position_ += step;
    if (step < n) ended_ = true;
    return step;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) {
    if (!opened_) throw EReadError(kStreamReadError);
    if (offset >= opened_->size) return 0;
    return ReadFromOffset(
        offset, destination,
        static_cast<std::size_t>(std::min<std::uint64_t>(n, opened_->size - offset)));
}

void InputFile::SeekTo(std::uint64_t offset) {
    if (!opened_) throw EReadError(kStreamReadError);
    position_ = offset;
    ended_ = !Unchanged();
}

bool InputFile::Unchanged() const {
    if (!opened_) return false;
    const std::optional<Stamp> now = CurrentStamp();
    return now && *now == *opened_;
}

void OutputFile::StartInPlace() {
    if (place_.stream && stream_ == StreamOutput::kStraight) {
        straight_ = true;
        return;
    }
    file_ = CreateSpool();
    spooled_ = file_.IsOpen();
    // Without a spool OUTPUT is opened now, as before there were spools: a
    // FIFO then waits for its reader here, and a run that fails leaves
    // part of its lines in OUTPUT.
    if (!spooled_) OpenInPlace();
}

void OutputFile::Finish() {
    // A straight OUTPUT that was never opened gets what an empty run gives.
    if (straight_ && !file_.IsOpen()) OpenInPlace();
    if (!file_.IsOpen()) return;
    Flush();
    if (spooled_) CopySpoolToOutput();
    CloseFile();
    if (!temporary_.empty()) ReplaceOutput();
}

void OutputFile::CopySpoolToOutput() {
    const FileHandle spool(std::move(file_));  // closed, and so gone, when this returns
    spooled_ = false;
    CopyToOutput(spool);
}

void OutputFile::CopyToOutput(const FileHandle& source) {
    OpenInPlace();
    // The writer's own buffer, empty after the Flush, carries the bytes:
    // no memory beyond what the object already has.
    char* const buffer = Reserve(kBufferSize);
    for (std::uint64_t offset = 0;;) {
        const std::size_t got = ReadSpool(source, offset, buffer, kBufferSize);
        if (got != 0) Drain(buffer, got);
        if (got < kBufferSize) return;
        offset += got;
    }
}

}  // namespace linkdb2txt
