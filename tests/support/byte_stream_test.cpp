#include "support/byte_stream.h"
