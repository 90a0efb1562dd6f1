/*
 * Checks the integer and yes/no prompts against queued answers, and the bounded formatter on its
 * own. A prompt test queues its lines on ui_ before the call, because the prompt reads one line
 * for every time it asks. It then compares the return value, the result, the list of prompts and
 * the printed text. The return value tells an accepted answer from a cancelled one, and a
 * cancelled call must leave the result as it was. The formatter tests need neither the module nor
 * an interface, only a buffer of kPromptBufferSize characters.
 */
#include "cmdline/prompts.h"

#include "cmdline_fixture.h"

#include <gmock/gmock.h>

#include <cwchar>

namespace {

using ::testing::ElementsAre;

// Line feeds on both sides are part of the message, so expected transcripts can be put together by
// simple joining.
const std::wstring kRange15 = L"\nRequires an integer between 1 and 5.\n";

using PromptIntegerTest = CommandLineTest;

TEST_F(PromptIntegerTest, EmptyAnswerTakesTheDefault) {
    answers({L""});
    // A value that is neither the default nor in the range, so it would show if the result were
    // not written.
    int result = -7;
    // After the text come the flag for the range message, the lower and upper bounds, the default
    // and the result.
    EXPECT_EQ(promptInteger(L"Pick", 1, 1, 5, 3, &result), 1);
    EXPECT_EQ(result, 3);
    EXPECT_THAT(ui_.prompts(), ElementsAre(L"Pick <3>: "));
}

TEST_F(PromptIntegerTest, BoundsAreInclusiveAndSigned) {
    struct Case {
        const wchar_t* typed;
        bool accepted;
    };
    // Both ends of 0 to 8 are accepted and their neighbours refused; the lowest int must not wrap
    // into the range.
    const Case cases[] = {{L"0", true}, {L"8", true}, {L"-1", false}, {L"9", false}, {L"-2147483648", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        ui_.clearOutput();
        answers({c.typed});
        if (!c.accepted) {
            // A refused answer makes the prompt ask again, so a valid one has to follow or the
            // input would run out.
            answers({L"4"});
        }
        int result = -7;
        ASSERT_EQ(promptInteger(L"Digits", 1, 0, 8, 4, &result), 1);
        EXPECT_EQ(result, c.accepted ? std::stoi(c.typed) : 4);
        EXPECT_EQ(count(ui_.output(), L"Requires an integer between 0 and 8."), c.accepted ? 0u : 1u);
    }
}

TEST_F(PromptIntegerTest, DefaultOutsideTheRangeAsksAgain) {
    // The default 9 lies outside 1 to 5, so Enter is refused like a typed 9. Two Enters give two
    // range messages before 2 is accepted.
    answers({L"", L"", L"2"});
    int result = 0;
    EXPECT_EQ(promptInteger(L"Q", 1, 1, 5, 9, &result), 1);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(ui_.output(), L"Q <9>: " + kRange15 + L"Q <9>: " + kRange15 + L"Q <9>: ");

    // Silently without the range message.
    ui_.clearOutput();
    answers({L"", L"0", L"3"});
    EXPECT_EQ(promptInteger(L"Q", 0, 1, 5, 9, &result), 1);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(ui_.output(), L"Q <9>: Q <9>: Q <9>: ");
}

TEST_F(PromptIntegerTest, CancelLeavesTheResultAndPrintsNothing) {
    // 7 is refused without a message and the second question is cancelled, which explains two
    // prompts and no other text.
    answers({L"7", nullptr});
    int result = -7;
    EXPECT_EQ(promptInteger(L"Q", 0, 1, 5, 2, &result), 0);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(ui_.output(), L"Q <2>: Q <2>: ");
    EXPECT_EQ(promptInteger(L"Q", 0, 1, 5, 2, &result), 0);  // input has ended
    EXPECT_EQ(result, -7);
}

TEST_F(PromptIntegerTest, NoPromptTextWithoutPromptOrOutput) {
    // The first Enter serves the call without a prompt; the 6 and the last Enter serve the call
    // with output turned off.
    answers({L"", L"6", L""});
    int result = 0;
    EXPECT_EQ(promptInteger(nullptr, 1, 1, 5, 2, &result), 1);
    EXPECT_EQ(result, 2);

    morvane::setPromptOutput(0);
    EXPECT_EQ(promptInteger(L"Q", 1, 1, 5, 4, &result), 1);
    EXPECT_EQ(result, 4);
    EXPECT_THAT(ui_.prompts(), ElementsAre(L"", L"", L""));
    EXPECT_EQ(ui_.output(), kRange15);  // the range message prints regardless
}

TEST_F(PromptIntegerTest, PermissionIsAskedOnEveryPass) {
    answers({L"0", L"0", L"1"});
    int result = 0;
    int pass = 0;
    // Turn output off after the first request.
    struct Flip : morvane::TestUserInterface {
        morvane::TestUserInterface& inner;
        int& pass;
        Flip(morvane::TestUserInterface& i, int& p) : inner(i), pass(p) {}
        std::optional<std::wstring> readLine(std::wstring_view prompt) override {
            if (++pass == 1) {
                morvane::setPromptOutput(0);
            } else {
                morvane::setPromptOutput(1);
            }
            return inner.readLine(prompt);
        }
    } flip(ui_, pass);
    const win32::ScopedUserInterface scoped(flip);
    EXPECT_EQ(promptInteger(L"Q", 0, 1, 5, 2, &result), 1);
    EXPECT_THAT(ui_.prompts(), ElementsAre(L"Q <2>: ", L"", L"Q <2>: "));
}

TEST_F(PromptIntegerTest, LongPromptIsCutToTheBuffer) {
    const std::wstring longText(200, L'x');
    // 115 characters leave room for four more of " <12345>: ", so the cut falls inside the default
    // and the prompt ends in " <12". Enter still takes the whole 12345.
    const std::wstring nearlyFull(115, L'y');
    answers({L"", L""});
    int result = 0;
    EXPECT_EQ(promptInteger(longText.c_str(), 0, 0, 99999, 5, &result), 1);
    EXPECT_EQ(promptInteger(nearlyFull.c_str(), 0, 0, 99999, 12345, &result), 1);
    EXPECT_THAT(ui_.prompts(), ElementsAre(std::wstring(119, L'x'), nearlyFull + L" <12"));
}

using PromptYesNoTest = CommandLineTest;

TEST_F(PromptYesNoTest, AnswersAndDefaults) {
    struct Case {
        const wchar_t* typed;
        bool defaultAnswer;
        bool expected;
    };
    const Case cases[] = {
        {L"", true, true},     {L"", false, false}, {L"No", true, false},  {L"n", true, false},
        {L"Yes", false, true}, {L"y", false, true}, {L"_No", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        answers({c.typed});
        // Starts as the opposite of what is expected, so an unwritten result fails.
        bool result = !c.expected;
        EXPECT_TRUE(promptYesNo(L"Clockwise?", c.defaultAnswer, &result));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ui_.prompts().back(), c.defaultAnswer ? L"Clockwise? <Yes>: " : L"Clockwise? <No>: ");
    }
}

TEST_F(PromptYesNoTest, AsksOnceAndCancelLeavesTheResult) {
    // The first call uses up both "maybe" and "Yes"; the cancel is for the second call. That makes
    // three prompts for two calls.
    answers({L"maybe", L"Yes", nullptr});
    bool result = false;
    EXPECT_TRUE(promptYesNo(L"Q", false, &result));  // the host asks again for an unknown word
    EXPECT_TRUE(result);
    EXPECT_FALSE(promptYesNo(L"Q", false, &result));
    EXPECT_TRUE(result);
    EXPECT_EQ(ui_.prompts().size(), 3u);
}

TEST_F(PromptYesNoTest, NoPromptTextWithoutPromptOrOutput) {
    answers({L"", L""});
    bool result = false;
    EXPECT_TRUE(promptYesNo(nullptr, true, &result));
    EXPECT_TRUE(result);
    morvane::setPromptOutput(0);
    EXPECT_TRUE(promptYesNo(L"Q", false, &result));
    EXPECT_FALSE(result);
    EXPECT_THAT(ui_.prompts(), ElementsAre(L"", L""));
}

TEST(FormatPrompt, CutsToTheBufferAndCountsWhatItWrote) {
    wchar_t buffer[kPromptBufferSize];
    const std::wstring text(300, L'a');
    // The return value counts what is in the buffer, not the 300 characters that the full text
    // would need.
    EXPECT_EQ(formatPrompt(buffer, L"%s", text.c_str()), 159);
    EXPECT_EQ(buffer[159], L'\0');
    EXPECT_EQ(std::wstring(buffer), std::wstring(159, L'a'));

    EXPECT_EQ(formatPrompt(buffer, L"%s <%d>: ", L"Angle", 12), 12);
    EXPECT_STREQ(buffer, L"Angle <12>: ");
    const int written = formatPrompt(buffer, L"%s", L"Angle");
    // Appending starts on the terminator of the first piece, with the size reduced to match: 5
    // characters are there, 7 are added, and the text has 12.
    EXPECT_EQ(formatPromptInto(buffer + written, kPromptBufferSize - written, L" <%s>: ", L"90"), 7);
    EXPECT_STREQ(buffer, L"Angle <90>: ");
    // A size of 1 has room for the terminator only.
    EXPECT_EQ(formatPromptInto(buffer, 1, L"%s", L"x"), 0);
    EXPECT_EQ(buffer[0], L'\0');
}

TEST(FormatPrompt, FormatsFromOutsideReadNothingUnpassed) {
    wchar_t buffer[kPromptBufferSize];
    // Four conversions without a single argument: the count must still agree with the text in the
    // buffer and stay within it.
    const int written = formatPrompt(buffer, L"%s%s%n%d");
    EXPECT_EQ(written, static_cast<int>(std::wcslen(buffer)));
    EXPECT_LT(written, 160);
    EXPECT_EQ(formatPrompt(buffer, nullptr), 0);
}

}  // namespace
