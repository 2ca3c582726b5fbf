// The framework's dialog pieces on a small template of their own: how a modal dialog ends,
// the integer reading of data exchange, the colour dialog's flags and custom colours, and
// drawing with a device context's default brush.
#include "framework.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

enum : UINT { IDD_TEST = 900, IDC_TEST_EDIT = 901, IDC_TEST_SWATCH = 902 };

// The order matters to the tests: the edit is the first tab stop and gets the focus, and OK comes
// before Cancel, so they are push buttons 0 and 1 in findChildren().
const AfxDialogItem TEST_ITEMS[] = {
    {CTRL_EDITTEXT, IDC_TEST_EDIT, 7, 7, 100, 12, nullptr, WS_BORDER | WS_TABSTOP, 0},
    {CTRL_DEFPUSHBUTTON, IDOK, 7, 25, 50, 14, "OK", WS_TABSTOP, 0},
    {CTRL_PUSHBUTTON, IDCANCEL, 60, 25, 50, 14, "Cancel", WS_TABSTOP, 0},
    {CTRL_STATIC, IDC_TEST_SWATCH, 115, 7, 24, 12, nullptr, SS_SUNKEN, 0},
};
// The 4 at the end is the number of entries in TEST_ITEMS and has to change with them.
const AfxDialogTemplate TEST_DIALOG = {
    IDD_TEST, 150, 45, "Test", 9, "", DS_MODALFRAME | WS_CAPTION | WS_SYSMENU, TEST_ITEMS, 4,
};
const AfxDialogTemplate* const TEST_DIALOGS[] = {&TEST_DIALOG};
const AfxResourceTable TEST_RESOURCES = {nullptr, 0, TEST_DIALOGS, 1, nullptr, 0, nullptr, 0, nullptr, 0};
// Constructed before main() runs, so that the tests can create a dialog from IDD_TEST alone. The
// tables it points to have static storage and outlive every test.
const AfxResourceRegistration registration(&TEST_RESOURCES);

// The two plain members steer how the dialog starts: m_bEndAtInit ends it from OnInitDialog, and
// m_nCreateResult is what OnCreate returns, with -1 refusing the window.
class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(IDD_TEST) {}
    CString m_strText;
    BOOL m_bEndAtInit = FALSE;
    int m_nCreateResult = 0;

protected:
    // This one call serves both directions: it fills the edit from m_strText at the start and
    // reads it back when OK is pressed. Cancelling skips the second, so the member keeps its old
    // text.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_TEST_EDIT, m_strText); }
    int OnCreate(LPCREATESTRUCT cs) override
    {
        // A failure of the base class takes precedence over the result the test asked for.
        return CDialog::OnCreate(cs) == -1 ? -1 : m_nCreateResult;
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (m_bEndAtInit)
            EndDialog(IDABORT);
        return TRUE;
    }
};

// Runs `dialog` modally with `act` working its window while it is up.
int RunModal(CDialog& dialog, std::function<void(QDialog*)> act)
{
    // Without this flag a dialog that never got as far as its loop would skip the checks in `act`
    // unnoticed.
    bool started = false;
    AfxSetModalHook([&](QWidget* window) {
        started = true;
        act(qobject_cast<QDialog*>(window));
    });
    // Blocks until the dialog ends; the hook, and `act` with it, runs inside this call.
    const int result = dialog.DoModal();
    // The hook holds references to this function's locals, so it is cleared before they go.
    AfxSetModalHook(nullptr);
    EXPECT_TRUE(started);
    return result;
}

QLineEdit* EditOf(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>();
}

}  // namespace

TEST(ModalDialog, EndsAsItsButtonsAndKeysSay)
{
    const struct {
        const char* how;
        std::function<void(QDialog*)> end;
        int result;
        bool saved;
    } cases[] = {
        {"Enter presses the default button", [](QDialog* d) { QTest::keyClick(EditOf(d), Qt::Key_Return); }, IDOK, true},
        {"OK button", [](QDialog* d) { d->findChildren<QPushButton*>().at(0)->click(); }, IDOK, true},
        {"Cancel button", [](QDialog* d) { d->findChildren<QPushButton*>().at(1)->click(); }, IDCANCEL, false},
        {"Esc", [](QDialog* d) { QTest::keyClick(EditOf(d), Qt::Key_Escape); }, IDCANCEL, false},
        {"close box", [](QDialog* d) { d->close(); }, IDCANCEL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CTestDialog dialog;
        dialog.m_strText = "old";
        const int result = RunModal(dialog, [&](QDialog* window) {
            ASSERT_TRUE(window);
            QLineEdit* edit = EditOf(window);
            // The first tab stop has the focus, its text selected to be typed over.
            EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));
            // As the old text is selected, the keys typed next replace it: the edit then holds
            // "new", not "oldnew".
            EXPECT_EQ(QStringLiteral("old"), edit->selectedText());
            QTest::keyClicks(edit, "new");
            c.end(window);
        });
        EXPECT_EQ(c.result, result);
        // Only the cases that end with IDOK carry the typed text back into the member.
        EXPECT_EQ(CString(c.saved ? "new" : "old"), dialog.m_strText);
        EXPECT_EQ(nullptr, dialog.GetSafeHwnd()) << "the window lives only while DoModal runs";
    }
}

TEST(ModalDialog, EndedDuringInitOrRefusedAtCreateRunsNoLoop)
{
    int loops = 0;
    // Closing the window here lets a loop that should not have started end, so that the test fails
    // on its count and does not hang.
    AfxSetModalHook([&](QWidget* window) {
        ++loops;
        window->close();
    });
    CTestDialog endedAtInit;
    endedAtInit.m_bEndAtInit = TRUE;
    EXPECT_EQ(IDABORT, endedAtInit.DoModal());
    CTestDialog refused;
    refused.m_nCreateResult = -1;
    EXPECT_EQ(-1, refused.DoModal());
    // Delivers whatever is still queued while the hook is in place, so that a late call would be
    // counted too.
    QCoreApplication::processEvents();
    AfxSetModalHook(nullptr);
    EXPECT_EQ(0, loops);
}

// Surrounding blanks and tabs are accepted, and a number out of range is held at the nearest
// limit: 2147483648 gives INT_MAX. For the length rule, "80" and 29 blanks fill the 31 bytes, so
// the x after them is not seen. With 28 blanks the x is the 31st byte and the text is refused.
TEST(DataExchange, ReadsASignedDecimalFromTheFirst31Bytes)
{
    const std::string blanks29(29, ' ');
    const struct {
        std::string text;
        bool accepted;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"-2147483648", true, INT_MIN},
        {"+7", true, 7},
        {" \t42\t ", true, 42},
        {"2147483648", true, INT_MAX},
        {"-99999999999999999999", true, INT_MIN},
        {"80" + blanks29 + "x", true, 80},  // the x lies beyond the 31 bytes read
        {"80" + blanks29.substr(1) + "x", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
        {"0x10", false, 0},
        {"1.5", false, 0},
        {"１２", false, 0},  // full-width digits
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(c.accepted, AfxParseDecimalInt(CString(c.text), &value) != FALSE) << '"' << c.text << '"';
        // For refused text only the refusal is checked, not what `value` holds.
        if (c.accepted) {
            EXPECT_EQ(c.value, value) << '"' << c.text << '"';
        }
    }
}

TEST(ColorDialog, StartsOnTheInitialColourOnlyWhenItIsNotBlack)
{
    EXPECT_EQ(DWORD(CC_ANYCOLOR), CColorDialog(RGB(0, 0, 0), CC_ANYCOLOR).m_cc.Flags);
    // One step of blue is enough to count as a colour, so only a value of exactly zero leaves
    // CC_RGBINIT out.
    EXPECT_EQ(DWORD(CC_ANYCOLOR | CC_RGBINIT), CColorDialog(RGB(0, 0, 1), CC_ANYCOLOR).m_cc.Flags);
}

// The check for white holds only while no earlier test in the process has run a colour dialog that
// left a custom colour behind.
TEST(ColorDialog, CustomColoursAreWhiteAtStartAndKeptForTheProcess)
{
    const QColor added(12, 34, 56);
    CColorDialog first(RGB(1, 2, 3));
    const int firstResult = RunModal(first, [&](QDialog* window) {
        EXPECT_TRUE(qobject_cast<QColorDialog*>(window));
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            EXPECT_EQ(QColor(Qt::white).rgb(), QColorDialog::customColor(i).rgb()) << i;
        QColorDialog::setCustomColor(5, added);  // as the dialog's "add" button does
        window->reject();
    });
    EXPECT_EQ(IDCANCEL, firstResult);
    // The custom colour is kept although the dialog was cancelled; rejecting it gives up the
    // chosen colour only.
    EXPECT_EQ(RGB(12, 34, 56), CColorDialog::GetSavedCustomColors()[5]);

    // Qt's own store may change in between; the process's colours are what the next run shows.
    QColorDialog::setCustomColor(5, Qt::black);
    CColorDialog second(RGB(1, 2, 3));
    const int secondResult = RunModal(second, [&](QDialog* window) {
        // The black written to Qt's store between the runs has been overwritten with the process's
        // colours before the dialog shows.
        EXPECT_EQ(added.rgb(), QColorDialog::customColor(5).rgb());
        window->accept();
    });
    EXPECT_EQ(IDOK, secondResult);
    // Accepted without a choice, the dialog returns the colour it was started with.
    EXPECT_EQ(RGB(1, 2, 3), second.GetColor());
}

namespace {

// A static whose brush is never created: the device context's own brush fills the rectangle.
class CUncreatedBrushStatic : public CStatic {
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect rect;
        GetClientRect(&rect);
        CBrush brush;
        CBrush* pOld = dc.SelectObject(&brush);
        // A brush that was never created has nothing to select, so the call returns null and the
        // context keeps its default white brush.
        EXPECT_EQ(nullptr, pOld);
        dc.Rectangle(&rect);
        dc.SelectObject(pOld);
    }
};

}  // namespace

TEST(PaintDC, RectangleWithoutItsBrushIsWhiteInsideABlackOutline)
{
    QLabel label;
    // The frame keeps the client area smaller than the label: with a frame one pixel wide, 20 by
    // 10 leaves 18 by 8 starting at (1, 1). Pixel (0, 0) thus belongs to the frame.
    label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label.resize(20, 10);
    CUncreatedBrushStatic wnd;
    wnd.Attach(&label);
    // grab() paints the label at once without showing it, which runs OnPaint and the check inside
    // it.
    const QImage image = label.grab().toImage();
    const QRect client = label.contentsRect();
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(client.topLeft()));
    // QRect::bottomRight() is the last pixel inside the area, so the outline has to be drawn
    // within the client rectangle, not one pixel beyond it.
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(client.bottomRight()));
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(client.center()));
    EXPECT_NE(QColor(Qt::black).rgb(), image.pixel(0, 0)) << "the sunken edge lies outside the client area";
    // The label is a local of this test, so the wrapper lets go of it before either is destroyed.
    wnd.Detach();
}
