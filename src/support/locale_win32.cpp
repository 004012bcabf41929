#include "support/locale.h"

// Filled in with the reduction of the user's short date pattern.
namespace linkdb2txt {

ShortDateFormat CurrentShortDateFormat() { return ShortDateFormat{}; }

}  // namespace linkdb2txt
