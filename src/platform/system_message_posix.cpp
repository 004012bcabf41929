/*
 * Copies strerror's text into a string, as later calls may overwrite it.
 */
#include "platform/system_message.h"

#include <cstring>

namespace linkdb2txt {

std::string SystemMessage(int error_number) { return std::strerror(error_number); }

}  // namespace linkdb2txt
