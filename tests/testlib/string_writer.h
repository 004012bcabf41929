// An export written into memory, so that tests and fuzzing can look at it.
#pragma once

#include <cstddef>
#include <string>

#include "support/text_writer.h"

namespace linkdb2txt::testlib {

// Text collected in memory.
class StringWriter final : public TextWriter {
public:
    // Everything written so far, once flushed.
    const std::string& Text() {
        Flush();
        return text_;
    }

protected:
    void Drain(const char* data, std::size_t n) override { text_.append(data, n); }

private:
    std::string text_;  // drained output
};

}  // namespace linkdb2txt::testlib
