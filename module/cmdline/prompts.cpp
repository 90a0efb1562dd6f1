/*
 * Puts one question to the user and turns the host's input status into a result. Both prompt
 * functions compose their text only while output is allowed and otherwise pass a null request, so
 * the question is still asked, silently. Enter arrives as MVRT_NONE and stands for the default; a
 * status other than that or MVRT_NORM ends the question and leaves the caller's result untouched.
 * Integers are asked again until one fits, yes or no only once.
 */
#include "cmdline/prompts.h"

#include "entry/resource_module.h"
#include "resources/unitsres_ids.h"

#include <host/mvhost.h>

namespace {

constexpr std::size_t kIntegerPromptSize = 120;
constexpr std::size_t kKeywordAnswerSize = 64;

}  // namespace

bool outputAllowed() {
    const MvDbHostApplicationServices* services = mvdbHostApplicationServices();
    return services == nullptr || services->promptOutputEnabled() != 0;
}

int promptInteger(const wchar_t* prompt, int showRangeError, int low, int high, int defaultValue,
                  int* result) {
    CString rangeMessage;
    loadModuleString(rangeMessage, IDS_INTEGER_RANGE);

    for (;;) {
        wchar_t buffer[kIntegerPromptSize];
        const wchar_t* request = nullptr;
        if (prompt != nullptr && outputAllowed()) {
            const int written = formatPromptInto(buffer, kIntegerPromptSize, L"%s", prompt);
            // The default goes where the question ended. At most 119 characters were written, so
            // the room left is at least 1; a question of 30 characters leaves 90, while a very
            // long one crowds the default out.
            formatPromptInto(buffer + written, kIntegerPromptSize - static_cast<std::size_t>(written),
                             L" <%d>: ", defaultValue);
            request = buffer;
        }

        mvedInitGet(0, nullptr);
        int entered = 0;
        const int status = mvedGetInt(request, &entered);
        int candidate = 0;
        if (status == MVRT_NONE) {
            // The default takes the same range test as a typed number. With 1..256 and a default
            // of 0, Enter just asks again.
            candidate = defaultValue;
        } else if (status == MVRT_NORM) {
            candidate = entered;
        } else {
            return 0;
        }

        if (low <= candidate && candidate <= high) {
            if (result != nullptr) {
                *result = candidate;
            }
            return 1;
        }
        // Without the message an unfit number simply brings the question back.
        if (showRangeError != 0) {
            // The message is outside input: its conversions are checked against the two bounds.
            mvutPrintf(L"\n");
            mvutPrintf(rangeMessage.GetString(), low, high);
            mvutPrintf(L"\n");
        }
    }
}

bool promptYesNo(const wchar_t* prompt, bool defaultAnswer, bool* result) {
    CString noText;
    CString yesText;
    CString keywords;
    CString format;
    loadModuleString(noText, IDS_NO);
    loadModuleString(yesText, IDS_YES);
    loadModuleString(keywords, IDS_YES_NO_KEYWORDS);
    loadModuleString(format, IDS_YES_NO_PROMPT);

    // Declared outside the block because request points into it until mvedGetKword returns.
    std::wstring composed;
    const wchar_t* request = nullptr;
    if (prompt != nullptr && outputAllowed()) {
        composed = win32::formatChecked(format.GetString(), prompt,
                                        defaultAnswer ? yesText.GetString() : noText.GetString());
        request = composed.c_str();
    }

    // The names after the underscore are the language-independent ones that come back as the
    // answer, paired by position with the module's keywords. A translated list must therefore put
    // its word for yes first.
    const CString keywordList = keywords + L" _Yes No";
    mvedInitGet(0, keywordList.GetString());
    wchar_t answer[kKeywordAnswerSize] = {};
    const int status = mvedGetKword(request, answer);
    if (status == MVRT_NONE) {
        if (result != nullptr) {
            *result = defaultAnswer;
        }
        return true;
    }
    if (status == MVRT_NORM) {
        // Testing one letter is enough, since the answer is Yes or No in any language.
        if (result != nullptr) {
            *result = answer[0] == L'Y';
        }
        return true;
    }
    return false;
}
