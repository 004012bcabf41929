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
#ifdef EDQUOT  // not among Windows' errno values
        case EDQUOT:
#endif
            return EInOutError("Disk full");
        default:
            return EInOutError("I/O error " + std::to_string(error_number));
    }
}

EInOutError InOutErrorFromWin32Error(std::uint32_t error_code) {
    // The codes as winerror.h numbers them; spelled out here so that the
    // table builds, and is tested, on every platform.
    switch (error_code) {
        case 2:  // ERROR_FILE_NOT_FOUND
            return EInOutError("File not found");
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
            return EInOutError("Invalid filename");
        case 5:   // ERROR_ACCESS_DENIED
        case 19:  // ERROR_WRITE_PROTECT
        case 32:  // ERROR_SHARING_VIOLATION
            return EInOutError("File access denied");
        case 4:  // ERROR_TOO_MANY_OPEN_FILES
            return EInOutError("Too many open files");
        case 39:   // ERROR_HANDLE_DISK_FULL
        case 112:  // ERROR_DISK_FULL
            return EInOutError("Disk full");
        default:
            return EInOutError("I/O error " + std::to_string(error_code));
    }
}

}  // namespace linkdb2txt
