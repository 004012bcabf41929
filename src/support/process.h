// Process-wide set-up that the program makes once, before it does anything
// else.
#pragma once

namespace linkdb2txt {

// Makes a failed write come back from the write as an error instead of
// ending the process: writing into a pipe whose reader has gone, or past
// the file size limit, then fails with its system error and is reported
// like any other output failure.
void IgnoreOutputSignals();

}  // namespace linkdb2txt
