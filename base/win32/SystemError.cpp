/*
 * Turns errno codes into the library's exceptions. The thrower first sorts out the codes that mean
 * a missing path, then fetches the system's text for the rest and either uses it alone or puts it
 * into the caller's message.
 */
#include "base/win32/SystemError.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/io/URI.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"

namespace peru::win32 {

String getSystemErrorText(unsigned code) {
    // strerrordesc_np knows which codes exist; strerror_r gives the text in
    // the user's language.
    if (code > 0x7FFFFFFF || !strerrordesc_np(static_cast<int>(code))) return String();
    char buffer[256];
    // The GNU strerror_r may return a pointer to a fixed string and leave buffer untouched, so the
    // result is read through text.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return String::fromUTF8(s);
}

void throwSystemError(unsigned code, const String& message, const IBase* subject) {
    if (code == ENOENT || code == ENOTDIR) {
        if (const IURI* uri = tryCast<const IURI>(subject)) throw CFileNotFoundError(uri);
        throw CFileNotFoundError();
    }
    String description = getSystemErrorText(code);
    if (message->isNull()) throw CError(description, String(null));
    std::string text = toStdString(message);
    const std::string what = "%ERRORDESC%";
    const std::string with = toStdString(description);
    // The search resumes behind the inserted description, so a description that itself held the
    // placeholder could not loop forever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    throw CError(String::fromUTF8(text), String(null));
}

}  // namespace peru::win32
