// The framework's byte strings, code page 932 conversion and command routing.
#include "framework.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

// The results are byte offsets: the backslash in the first text is the third character but has
// offset 3, because the first character takes two bytes. Literals are split after an escape where
// the next letter is a hex digit, as "\x5Ca" would be read as a single escape.
TEST(CString, FindRespectsDoubleByteCharacters)
{
    // "表" is 0x95 0x5C: its trail byte is a backslash, which a byte search would find.
    const CString text("\x95\x5C" "a\\b");
    EXPECT_EQ(3, text.Find("\\"));
    EXPECT_EQ(-1, CString("\x95\x5C").Find("\\"));
    EXPECT_EQ(0, CString("OK\r").Find("OK"));
    EXPECT_EQ(-1, CString("\x83\x4FK").Find("OK"));  // "グ" ends in 0x4F ('O')
}

TEST(CString, LeftMidFormatAppend)
{
    CString line("abc\ndef");
    // The line feed is at offset 3, so Left(3) stops before it and Mid(4) starts after it.
    const int lf = line.Find("\n");
    EXPECT_EQ(CString("abc"), line.Left(lf));
    EXPECT_EQ(CString("def"), line.Mid(lf + 1));
    CString formatted;
    formatted.Format("%03d%03d%03d %s", 255, 0, 7, "name");
    EXPECT_EQ(CString("255000007 name"), formatted);
    formatted += "!";
    // Three numbers padded to 3 digits, a space and "name" make 14 bytes, and the appended "!" is
    // the fifteenth.
    EXPECT_EQ(15, formatted.GetLength());
    EXPECT_TRUE(CString().IsEmpty());
}

// Each pair is converted in both directions. The half-width katakana take one byte each and the
// full-width characters two. The wave is U+FF5E, which this code page pairs with 0x8160.
TEST(Cp932, RoundTripIncludingTrailByte5C)
{
    const struct {
        const char16_t* unicode;
        const char* bytes;
    } cases[] = {
        {u"表能ソ", "\x95\x5C\x94\x5C\x83\x5C"},
        {u"メッセージ", "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57"},
        {u"～①㈱", "\x81\x60\x87\x40\x87\x8A"},
        {u"ﾚﾃﾞｨ", "\xDA\xC3\xDE\xA8"},
        {u"a\\b", "a\\b"},
    };
    for (const auto& c : cases) {
        const QString unicode = QString::fromUtf16(c.unicode);
        EXPECT_EQ(CString(c.bytes), AfxFromUnicode(unicode)) << unicode.toStdString();
        EXPECT_EQ(unicode, AfxToUnicode(CString(c.bytes)));
    }
}

TEST(Cp932, UnmappableCharactersAndBadBytesAreReplaced)
{
    // A character outside the code page gives one "?", even when it is a surrogate pair in UTF-16,
    // and é is not turned into a plain e. In the other direction the bad byte becomes U+FFFD
    // without swallowing the "b" after it.
    EXPECT_EQ(CString("caf? ?"), AfxFromUnicode(QString::fromUtf16(u"caf\u00E9 \U0001F600")));
    EXPECT_EQ(QString::fromUtf16(u"a\uFFFDb"), AfxToUnicode(CString("a\xA0" "b")));
}

namespace {

// The counters tell which handler a message reached. Ids 100 and 101 share OnThing, so both raise
// the same count.
class CTarget : public CCmdTarget {
public:
    int commands = 0;
    int updates = 0;
    void OnThing() { ++commands; }
    void OnUpdateThing(CCmdUI* ui)
    {
        ++updates;
        ui->SetCheck(1);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTarget, CCmdTarget)
    ON_COMMAND(100, OnThing)
    ON_UPDATE_COMMAND_UI(100, OnUpdateThing)
    ON_BN_CLICKED(101, OnThing)
END_MESSAGE_MAP()

}  // namespace

TEST(CommandRouting, MessageMapFindsHandlers)
{
    CTarget target;
    EXPECT_TRUE(target.OnCmdMsg(100, CN_COMMAND, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(101, BN_CLICKED, nullptr));
    // An id without an entry in the map is reported as unhandled and calls nothing, so the count
    // below stays at 2.
    EXPECT_FALSE(target.OnCmdMsg(102, CN_COMMAND, nullptr));
    EXPECT_EQ(2, target.commands);
    CCmdUI ui;
    // The same id 100 now reaches the update handler, because the notification code takes part in
    // the choice of the entry. The handler's answer comes back through the CCmdUI object.
    EXPECT_TRUE(target.OnCmdMsg(100, CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_EQ(1, ui.m_nCheck);
    EXPECT_EQ(2, target.commands);
}

TEST(Timers, SetTimerRestartsAndKillTimerStops)
{
    struct CTimed : CWnd {
        int fired = 0;
        void OnTimer(UINT_PTR id) override
        {
            // The timer repeats until it is killed, here from inside its own handler at the second
            // tick.
            if (id == 1 && ++fired == 2)
                KillTimer(1);
        }
    } wnd;
    wnd.SetTimer(1, 5, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wnd.fired >= 2; }, 5000));
    EXPECT_EQ(2, wnd.fired);
    // The handler has already removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(wnd.KillTimer(1));
}

TEST(MessageBoxes, ApplicationBoxesWarnUnlessGivenAnotherIcon)
{
    std::vector<AfxMessageBoxCall> calls;
    // The hook answers in place of a real box, which would wait for a user.
    AfxSetMessageBoxHook([&](const AfxMessageBoxCall& call) {
        calls.push_back(call);
        return IDOK;
    });
    AfxMessageBox("a", MB_OK);
    AfxMessageBox("b", MB_OK | MB_ICONERROR);
    // The hook refers to the local vector, so it must be gone before the test returns.
    AfxSetMessageBoxHook(nullptr);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(UINT(MB_OK | MB_ICONEXCLAMATION), calls[0].type);
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), calls[1].type);
    EXPECT_EQ(CString("Brisko"), calls[0].caption);
}
