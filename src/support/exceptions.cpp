#include "support/exceptions.h"

#include <cerrno>

namespace linkdb2txt {

EInOutError InOutErrorFromErrno(int error_number) {
    switch (error_number) {
    case ENOENT:
    case ENOTDIR:  // a folder on the way does not exist
        return EInOutError("Invalid filename");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return EInOutError("File access denied");
    case EMFILE:
    case ENFILE:
        return EInOutError("Too many open files");
    case ENOSPC:
    case EDQUOT:
        return EInOutError("Disk full");
    default:
        return EInOutError("I/O error " + std::to_string(error_number));
    }
}

}  // namespace linkdb2txt
