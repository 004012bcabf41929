/*
 * Runs a program through CreateProcessW and changes the C runtime's environment, converting
 * between UTF-8 and wide strings at the boundary. The arguments are joined into one command line,
 * each quoted so that the child's runtime splits them apart again. The standard streams are opened
 * first, as inheritable handles, because the child receives them by inheritance.
 */
#include "testlib/process.h"

#include <windows.h>

#include <cstdlib>

#include "platform/wide_string_win32.h"

namespace linkdb2txt::testlib {
namespace {

// One argument as the C runtime of the started program splits it again:
// in quotes, with the backslashes before a quote (and before the closing
// quote) doubled and the quote itself escaped.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // One backslash before a quote becomes 1 * 2 + 1 = 3: two stand for the backslash
            // itself and the third escapes the quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    // An argument ending in one backslash gets two here; a single one would escape the closing
    // quote and run on into the next argument.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(WideFromUtf8(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, const std::string& stdout_path,
               const std::string& stderr_path) {
    std::wstring command;
    for (const std::string& arg : args) {
        // Even an empty argument is quoted to two characters, so command is empty only before the
        // first one.
        if (!command.empty()) command += L' ';
        command += Quoted(WideFromUtf8(arg));
    }
    const HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = Inheritable(stdout_path, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(stderr_path, GENERIC_WRITE, CREATE_ALWAYS);
    // Stays -1 when a stream cannot be opened or the program cannot be started.
    int status = -1;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        const std::wstring program = WideFromUtf8(args.at(0));
        // CreateProcessW may write to the command line, so it gets the string's own mutable
        // buffer; TRUE lets the child inherit the handles, and the null environment passes on this
        // process's.
        if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process) != 0) {
            ::WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            if (::GetExitCodeProcess(process.hProcess, &code) != 0) status = static_cast<int>(code);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
    }
    for (const HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    return status;
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
    // An empty value removes the variable from the C runtime's environment.
    ::_wputenv_s(WideFromUtf8(name).c_str(), value ? WideFromUtf8(*value).c_str() : L"");
}

std::optional<std::string> GetEnvironment(const std::string& name) {
    const wchar_t* value = ::_wgetenv(WideFromUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8FromWide(value);
}

}  // namespace linkdb2txt::testlib
