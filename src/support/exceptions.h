// The exception family that every failure of the program travels in.  Each
// class has a printable class name and a message; the program's only report
// is "<class name>: <message>", so both are part of the user-visible output.
#pragma once

#include <cstdint>
#include <string>

namespace linkdb2txt {

class Exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    virtual ~Exception() = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    // Name of the class as it appears in the report line.
    virtual const char* ClassName() const { return "Exception"; }
    const std::string& Message() const { return message_; }

private:
    std::string message_;  // text after "<class>: " in the report
};

// Declares a subclass whose report name is its own C++ name.
#define LINKDB2TXT_EXCEPTION_CLASS(Name, Base)                        \
    class Name : public Base {                                        \
    public:                                                           \
        using Base::Base;                                             \
        static constexpr const char* kClassName = #Name;              \
        const char* ClassName() const override { return kClassName; } \
    }

// A stream could not deliver the bytes a copy asked for.
LINKDB2TXT_EXCEPTION_CLASS(EReadError, Exception);
// A file could not be opened for reading.
LINKDB2TXT_EXCEPTION_CLASS(EFOpenError, Exception);
// The output file could not be created, written or closed.
LINKDB2TXT_EXCEPTION_CLASS(EInOutError, Exception);
// Memory ran out; also used for sizes no buffer may reach.  The program
// raises std::bad_alloc where memory runs out; the command line turns it
// into this class, so that every failure is reported the same way.
LINKDB2TXT_EXCEPTION_CLASS(EOutOfMemory, Exception);

// The message every stream copy failure carries.
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kOutOfMemory = "Out of memory";

// EInOutError for a system error, with the program's short texts for the
// common ones ("Invalid filename", "File access denied", "Too many open
// files", "Disk full"; on Windows also "File not found"), and
// "I/O error N" for any other error N.
// One table for POSIX errno values, one for Win32 error codes
// (GetLastError); both are plain tables, built and tested everywhere.
EInOutError InOutErrorFromErrno(int error_number);
EInOutError InOutErrorFromWin32Error(std::uint32_t error_code);

}  // namespace linkdb2txt
