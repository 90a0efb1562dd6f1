// The questions of the command-line dialogue: an integer with a default and an inclusive range,
// and yes or no with a default, through the host's input functions; and the checked formatting
// of prompt texts into fixed buffers.
#pragma once

#include <win32/format.h>

#include <cstddef>
#include <string>

// Output is allowed when the host has no application-services object or its promptOutputEnabled
// answers non-zero. Asked anew each time: the answer may change between questions.
bool outputAllowed();

// Asks for an integer until one within low..high arrives (the default counts on an empty
// answer). 1 with *result set, or 0 when the input ended without a value. A null prompt, or
// output not allowed, asks without prompt text.
int promptInteger(const wchar_t* prompt, int showRangeError, int low, int high, int defaultValue,
                  int* result);

// Asks once for yes or no; true with *result set, false when the input ended without an answer.
bool promptYesNo(const wchar_t* prompt, bool defaultAnswer, bool* result);

inline constexpr std::size_t kPromptBufferSize = 160;

// Formats into `room` characters at `buffer` with the platform's checked formatting, cut to fit
// and always terminated; answers the characters written without the terminator.
template <class... Args>
int formatPromptInto(wchar_t* buffer, std::size_t room, const wchar_t* format, const Args&... args) {
    if (buffer == nullptr || room == 0) {
        return 0;
    }
    const std::wstring text = win32::formatChecked(format != nullptr ? format : L"", args...);
    return static_cast<int>(win32::copyToBuffer(text, buffer, room));
}

// The prompt buffer form: 160 characters.
template <class... Args>
int formatPrompt(wchar_t (&buffer)[kPromptBufferSize], const wchar_t* format, const Args&... args) {
    return formatPromptInto(buffer, kPromptBufferSize, format, args...);
}
