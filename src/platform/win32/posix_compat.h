#pragma once
// The few POSIX spellings that portable core files use, given their Windows meaning.
// The Windows build puts this header in front of every core file (-include), so the
// core keeps one text for both systems.
//
// Every descriptor the driver opens is binary (no CR/LF translation, no ^Z end) and
// is not inherited by programs it starts: that is what O_CLOEXEC stands for here.

#ifdef _WIN32

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <wchar.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

#ifdef __cplusplus
#include <cstring>
#include <string>

// std::filesystem::path::c_str() is a wide string on Windows.
inline int open(const wchar_t* path, int flags, int mode = 0) { return _wopen(path, flags | _O_BINARY, mode); }

namespace quendra::win32compat {
inline std::wstring widen(const char* s) {
    std::wstring out;
    for (; *s; ++s) out += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return out;
}
}  // namespace quendra::win32compat

namespace std {
inline FILE* fopen(const wchar_t* path, const char* mode) {
    return ::_wfopen(path, quendra::win32compat::widen(mode).c_str());
}
}  // namespace std

// A locale object for the "C" number format.
typedef _locale_t locale_t;
#ifndef LC_ALL_MASK
#define LC_ALL_MASK LC_ALL
#endif
inline locale_t newlocale(int category, const char* name, locale_t) { return _create_locale(category, name); }
inline double strtod_l(const char* s, char** end, locale_t loc) { return _strtod_l(s, end, loc); }
inline void freelocale(locale_t loc) { _free_locale(loc); }
#ifndef LC_TIME_MASK
#define LC_TIME_MASK LC_TIME
#endif
// The date in the C run time's own format: its strftime has no form that takes a locale object.
inline std::size_t quendra_strftime_l(char* s, std::size_t n, const char* format, const struct tm* t, locale_t) {
    return strftime(s, n, format, t);
}
#define strftime_l quendra_strftime_l
inline struct tm* quendra_localtime_r(const time_t* t, struct tm* out) {
    return localtime_s(out, t) == 0 ? out : nullptr;
}
#define localtime_r quendra_localtime_r

// mkdtemp: the template's closing XXXXXX become letters and digits until a new folder of
// that name can be made (the user's temporary folder, where it is used, is the user's own).
inline char* quendra_mkdtemp(char* name) {
    const std::size_t n = std::strlen(name);
    if (n < 6 || std::strcmp(name + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(_getpid()) * 2654435761u ^ static_cast<unsigned>(time(nullptr));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned v = seed + 40503u * ++counter;
        for (std::size_t i = n - 6; i < n; ++i, v /= 36) name[i] = letters[v % 36];
        if (_mkdir(name) == 0) return name;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}
#define mkdtemp quendra_mkdtemp
#endif  // __cplusplus

#endif  // _WIN32
