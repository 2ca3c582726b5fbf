// The connect dialog worked through its real widgets, as the view shows it: first showing, the
// OK button's state, the port and handle checks with their warnings, values kept between
// showings, the colour dialog and the swatch.
#include "connectdlg.h"
#include "qt_text.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <climits>
#include <functional>
#include <vector>

namespace {

// Works a CConnectDlg from inside its own modal loop. Show hands a lambda to the fixture and calls
// DoModal; the modal hook then lands in OnModalStarted, which gathers the controls into a
// ConnectDialogUi, runs the lambda and cancels a dialog that is still visible, so that DoModal can
// return. A colour dialog opened by the lambda comes through the same hook, nested in the first
// call. Message boxes are recorded and answered with IDOK. One dialog object serves all showings
// of a test, which is how values carried from one showing to the next are checked.
const int VIEW_PRESET_PORT = 12345;

// Matches on the dynamic property afxControlId. The result is null both when no child has the id
// and when the child that has it is not a T.
template <typename T>
T* ControlOf(QWidget* dialog, int id)
{
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        // A child without the property gives an invalid QVariant, whose toInt() is 0; the validity
        // check keeps such children from matching an id of 0.
        const QVariant childId = child->property("afxControlId");
        if (childId.isValid() && childId.toInt() == id)
            return qobject_cast<T*>(child);
    }
    return nullptr;
}

// The dialog's window and controls while it is up.
struct ConnectDialogUi {
    // The pointers are borrowed from the dialog. A missing control, or one of another class,
    // leaves its member null without failing here.
    explicit ConnectDialogUi(QWidget* dialog)
        : window(qobject_cast<QDialog*>(dialog)),
          host(ControlOf<QLineEdit>(dialog, IDC_HOST)),
          port(ControlOf<QLineEdit>(dialog, IDC_PORT)),
          handle(ControlOf<QLineEdit>(dialog, IDC_HANDLE)),
          color(ControlOf<QPushButton>(dialog, IDC_COLOR)),
          ok(ControlOf<QPushButton>(dialog, IDOK)),
          cancel(ControlOf<QPushButton>(dialog, IDCANCEL)),
          swatch(ControlOf<QLabel>(dialog, IDC_COLOR_SWATCH))
    {
    }
    QDialog* window;
    QLineEdit* host;
    QLineEdit* port;
    QLineEdit* handle;
    QPushButton* color;
    QPushButton* ok;
    QPushButton* cancel;
    QLabel* swatch;
};

// Types text as key presses that carry it, as a keyboard or an input method would deliver it.
void Type(QWidget* field, const QString& text)
{
    // The events go straight to the field, whether or not it has the focus, and sendEvent returns
    // only when each is handled. Boxes raised by a key are therefore recorded before the next key,
    // and typing goes on in this field even if a warning moves the focus away.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &release);
    }
}

// Replaces a field's whole text as a user would: select all, delete, type.
void Retype(QLineEdit* field, const QString& text)
{
    // With an empty `text` this leaves the field empty, as the port tests need.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    Type(field, text);
}

// An empty field with the focus passes too, since its selected text and its text are both empty;
// the port case "" relies on this.
bool HasFocusWithAllSelected(QLineEdit* field)
{
    return field->hasFocus() && field->selectedText() == field->text();
}

// Every pixel of the swatch's client area: a one-pixel black outline around `fill`.
::testing::AssertionResult PaintsOutlinedColour(QLabel* swatch, QColor fill)
{
    const QImage image = swatch->grab().toImage();
    const QRect client = swatch->contentsRect();
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = client.top(); y <= client.bottom(); ++y) {
        for (int x = client.left(); x <= client.right(); ++x) {
            const bool edge = x == client.left() || x == client.right() || y == client.top() ||
                              y == client.bottom();
            // QColor::rgb() gives an opaque value, so the comparison includes an alpha of 255.
            // With a black fill the outline cannot be told from the inside, and the check is then
            // just that all pixels are black.
            const QRgb expected = edge ? QColor(Qt::black).rgb() : fill.rgb();
            if (image.pixel(x, y) != expected)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << std::hex << image.pixel(x, y)
                       << ", expected " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

class ConnectDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetMessageBoxHook([this](const AfxMessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        AfxSetModalHook([this](QWidget* window) { OnModalStarted(window); });
    }

    void TearDown() override
    {
        // Both hooks capture `this`, so they must be removed before the fixture is destroyed.
        AfxSetMessageBoxHook(nullptr);
        AfxSetModalHook(nullptr);
    }

    // Shows the dialog as the view does (port preset) and works it with `act` while it is up.
    // A dialog that `act` leaves open is cancelled, and leftOpen tells so.
    int Show(std::function<void(const ConnectDialogUi&)> act)
    {
        m_act = std::move(act);
        // Set again for each showing, so a port typed earlier in the test does not carry over,
        // while host, handle and colour do.
        dlg.m_nPort = VIEW_PRESET_PORT;
        return dlg.DoModal();
    }

    // The next colour dialog is worked by `act`; one left open is cancelled.
    void OnColorDialog(std::function<void(QColorDialog*)> act) { m_colorAct = std::move(act); }

    // Chooses `color` in the colour dialog through the colour button.
    void ChooseColor(const ConnectDialogUi& ui, QColor color)
    {
        // The action must be in place before the click, because the colour dialog opens and closes
        // within click(). Callers can check the swatch as soon as this returns.
        OnColorDialog([color](QColorDialog* colors) {
            colors->setCurrentColor(color);
            colors->accept();
        });
        ui.color->click();
    }

    CConnectDlg dlg;
    // Grows over all showings of a test; a test that counts boxes per showing clears it first.
    std::vector<AfxMessageBoxCall> boxes;
    // Tells about the latest connect dialog only; colour dialogs do not touch it.
    bool leftOpen = false;

private:
    void OnModalStarted(QWidget* window)
    {
        if (auto* colors = qobject_cast<QColorDialog*>(window)) {
            // Taken out and cleared before it runs, so it works one colour dialog only. A
            // moved-from std::function has no specified content, hence the explicit null.
            auto act = std::move(m_colorAct);
            m_colorAct = nullptr;
            if (act)
                act(colors);
            // accept() has already hidden the dialog; one still visible would keep the nested
            // modal loop running.
            if (colors->isVisible())
                colors->reject();
            return;
        }
        const ConnectDialogUi ui(window);
        ASSERT_TRUE(ui.window && ui.host && ui.port && ui.handle && ui.ok && ui.cancel && ui.swatch);
        // A person works the dialog once it is up and active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(ui.window));
        m_act(ui);
        // An OK that was refused leaves the dialog visible. It therefore shows up in a test as
        // leftOpen being true together with a result of IDCANCEL from the click below.
        leftOpen = window->isVisible();
        if (leftOpen)
            ui.cancel->click();
    }

    std::function<void(const ConnectDialogUi&)> m_act;
    // Empty while no colour dialog is planned; one that opens then is simply rejected.
    std::function<void(QColorDialog*)> m_colorAct;
};

}  // namespace

TEST_F(ConnectDialogTest, FirstShowingIsEmptyWithPresetPortBlackSwatchAndOkDisabled)
{
    const int result = Show([](const ConnectDialogUi& ui) {
        EXPECT_EQ(Q(u"接続"), ui.window->windowTitle());
        EXPECT_EQ(QString(), ui.host->text());
        EXPECT_EQ(QStringLiteral("12345"), ui.port->text());
        EXPECT_EQ(QString(), ui.handle->text());
        EXPECT_FALSE(ui.ok->isEnabled());
        EXPECT_TRUE(ui.ok->isDefault());
        EXPECT_EQ(Q(u"設定..."), ui.color->text());
        EXPECT_EQ(Q(u"ｷｬﾝｾﾙ"), ui.cancel->text());
        EXPECT_TRUE(ui.host->hasFocus());
        EXPECT_TRUE(PaintsOutlinedColour(ui.swatch, Qt::black));
        ui.cancel->click();
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_FALSE(leftOpen);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(0u, dlg.m_crColor);
}

TEST_F(ConnectDialogTest, OkIsEnabledOnlyWhileHostAndHandleHoldText)
{
    const int result = Show([](const ConnectDialogUi& ui) {
        Type(ui.host, "h");
        EXPECT_FALSE(ui.ok->isEnabled()) << "handle still empty";
        Type(ui.handle, "n");
        EXPECT_TRUE(ui.ok->isEnabled());
        // The host holds the single character "h", so one Backspace empties it.
        QTest::keyClick(ui.host, Qt::Key_Backspace);
        EXPECT_FALSE(ui.ok->isEnabled()) << "host emptied";
        Type(ui.host, "server");
        ASSERT_TRUE(ui.ok->isEnabled());
        ui.ok->click();
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_FALSE(leftOpen);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(CString("server"), dlg.m_strHost);
    EXPECT_EQ(CString("n"), dlg.m_strHandle);
    EXPECT_EQ(VIEW_PRESET_PORT, dlg.m_nPort);
}

TEST_F(ConnectDialogTest, PortIsCheckedOnOk)
{
    const char* const NOT_AN_INTEGER = "整数を入力してください。";
    const char* const OUT_OF_RANGE = "0 から 65535 までの整数を入力してください。";
    // A number is stored before its range is checked, so a refused one stays in the member:
    // "65536" gives one OUT_OF_RANGE box, the dialog stays open and is cancelled by the fixture,
    // and m_nPort is 65536. A number too large for an int ends as INT_MAX. Text that is no integer
    // leaves the preset 12345.
    const struct {
        const char* typed;
        const char* warning;  // null: accepted
        int port;             // the member afterwards
    } cases[] = {
        {"0", nullptr, 0},
        {"65535", nullptr, 65535},
        {" 80 ", nullptr, 80},
        {"\t+80\t", nullptr, 80},
        {"65536", OUT_OF_RANGE, 65536},
        {"-1", OUT_OF_RANGE, -1},
        {"99999999999", OUT_OF_RANGE, INT_MAX},
        {"", NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {"12a", NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {"1 2", NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {"- 1", NOT_AN_INTEGER, VIEW_PRESET_PORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("port text \"") + c.typed + "\"");
        boxes.clear();
        const int result = Show([&](const ConnectDialogUi& ui) {
            // Host and handle come before the port: a bad port would warn at each key typed into
            // the host. The dialog object is shared by the cases, so the fields may already hold
            // text; it only matters that they are not empty, or OK would be disabled.
            Type(ui.host, "server");
            Type(ui.handle, "me");
            Retype(ui.port, AfxToUnicode(CString(c.typed)));
            ui.ok->click();
            if (c.warning) {
                EXPECT_TRUE(HasFocusWithAllSelected(ui.port));
            }
        });
        EXPECT_EQ(c.warning ? IDCANCEL : IDOK, result);
        EXPECT_EQ(c.warning != nullptr, leftOpen) << "the dialog stays open on a warning";
        EXPECT_EQ(c.port, dlg.m_nPort);
        if (!c.warning) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(CString(c.warning), boxes[0].text);
        EXPECT_EQ(CString("Brisko"), boxes[0].caption);
        // Only the icon bits are compared; the button bits of the type are left open.
        EXPECT_EQ(UINT(MB_ICONEXCLAMATION), boxes[0].type & MB_ICONMASK);
    }
}

TEST_F(ConnectDialogTest, EveryKeystrokeInHostWarnsOfABadPortAndMovesTheFocusThere)
{
    Show([&](const ConnectDialogUi& ui) {
        Retype(ui.port, "");
        // Drops anything recorded while the port was emptied, so that the count below covers the
        // host's keys alone.
        boxes.clear();
        // "a" raises the first box and sends the focus to the port; "b" is still delivered to the
        // host and raises the second.
        Type(ui.host, "ab");
        EXPECT_EQ(2u, boxes.size());
        for (const auto& box : boxes)
            EXPECT_EQ(CString("整数を入力してください。"), box.text);
        EXPECT_TRUE(HasFocusWithAllSelected(ui.port));
        // The texts before the port were taken all the same.
        EXPECT_EQ(CString("ab"), dlg.m_strHost);
    });
}

TEST_F(ConnectDialogTest, HandleHoldsAtMostFiftyBytes)
{
    // The limit counts code page 932 bytes, not characters: 26 double-byte characters are 52
    // bytes, so 25 stay. In the last case 49 bytes plus a double-byte character would make 51, so
    // that character is dropped alone, and the "x" after it still fits as the 50th byte.
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QString(51, u'a'), QString(50, u'a')},
        {QString(26, QChar(u'表')), QString(25, QChar(u'表'))},
        {QString(49, u'a') + Q(u"表x"), QString(49, u'a') + u'x'},
    };
    for (const auto& c : cases) {
        Show([&](const ConnectDialogUi& ui) {
            Retype(ui.handle, c.typed);
            EXPECT_EQ(c.kept, ui.handle->text());
            ui.cancel->click();
        });
    }
    // The member follows the field while typing, so it holds the last case's 50 bytes although
    // that showing was cancelled.
    EXPECT_EQ(50, dlg.m_strHandle.GetLength());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConnectDialogTest, HandleSetLongerByTheProgramIsRefusedOnOk)
{
    dlg.m_strHost = "server";
    // Set through the member because the field takes no more than 50 bytes from the keyboard. The
    // host is filled as well, since OK is disabled without it.
    dlg.m_strHandle = CString(std::string(51, 'a'));
    const int result = Show([](const ConnectDialogUi& ui) {
        ui.ok->click();
        EXPECT_TRUE(HasFocusWithAllSelected(ui.handle));
    });
    EXPECT_EQ(IDCANCEL, result);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(CString("50 文字以内で入力してください。"), boxes[0].text);
    EXPECT_EQ(CString("Brisko"), boxes[0].caption);
}

TEST_F(ConnectDialogTest, TypedValuesAndColourOutliveACancel)
{
    const QColor red(255, 0, 0);
    Show([&](const ConnectDialogUi& ui) {
        Type(ui.host, Q(u"ホスト"));
        Type(ui.handle, Q(u"表示名"));
        ChooseColor(ui, red);
        EXPECT_TRUE(PaintsOutlinedColour(ui.swatch, red));
        ui.cancel->click();
    });
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(RGB(255, 0, 0), dlg.m_crColor);
    EXPECT_EQ(CString("表示名"), dlg.m_strHandle);

    // The same dlg is shown again, so the widgets are filled from the members the cancelled
    // showing left behind.
    const int result = Show([&](const ConnectDialogUi& ui) {
        EXPECT_EQ(Q(u"ホスト"), ui.host->text());
        EXPECT_EQ(Q(u"表示名"), ui.handle->text());
        EXPECT_TRUE(ui.ok->isEnabled());
        EXPECT_TRUE(PaintsOutlinedColour(ui.swatch, red));
        QTest::keyClick(ui.host, Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(CString("ホスト"), dlg.m_strHost);
    EXPECT_EQ(RGB(255, 0, 0), dlg.m_crColor);
}

TEST_F(ConnectDialogTest, ColourDialogOpensOnTheCurrentColourAndItsCancelChangesNothing)
{
    // Qt's colour grids report their selected cell; -1 when none is selected.
    auto selectedCells = [](QColorDialog* colors) {
        int selected = 0;
        for (QWidget* grid : colors->findChildren<QWidget*>()) {
            // QWellArray is a private class of Qt with no public header, so it is recognised by
            // its class name and read through its property.
            if (grid->inherits("QWellArray") && grid->property("selectedRow").toInt() >= 0)
                ++selected;
        }
        return selected;
    };
    const QColor chosen(10, 200, 30);
    Show([&](const ConnectDialogUi& ui) {
        OnColorDialog([&](QColorDialog* colors) {
            EXPECT_EQ(QColor(Qt::black).rgb(), colors->currentColor().rgb());
            EXPECT_EQ(0, selectedCells(colors)) << "black: no colour preselected";
            // The custom colours are static in QColorDialog and shared by the whole process, so a
            // test that changed them would be felt here.
            for (int i = 0; i < QColorDialog::customCount(); ++i)
                EXPECT_EQ(QColor(Qt::white).rgb(), QColorDialog::customColor(i).rgb());
            colors->setCurrentColor(chosen);
            colors->accept();
        });
        ui.color->click();

        OnColorDialog([&](QColorDialog* colors) {
            EXPECT_EQ(chosen.rgb(), colors->currentColor().rgb());
            // Blue is made current and then rejected, so neither the swatch nor m_crColor may show
            // it afterwards.
            colors->setCurrentColor(Qt::blue);
            colors->reject();
        });
        ui.color->click();
        EXPECT_TRUE(PaintsOutlinedColour(ui.swatch, chosen));
        ui.cancel->click();
    });
    EXPECT_EQ(RGB(10, 200, 30), dlg.m_crColor);
    // COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the channels are taken
    // apart first: RGB(10, 200, 30) is 0x001EC80A, while chosen.rgb() is 0xFF0AC81E.
    EXPECT_EQ(chosen.rgb(), QColor(GetRValue(dlg.m_stColor.m_crColor), GetGValue(dlg.m_stColor.m_crColor),
                                   GetBValue(dlg.m_stColor.m_crColor)).rgb());
}

// Leaves a picture of the filled dialog in the working directory, for a person to look at.
TEST_F(ConnectDialogTest, SavesAPictureOfTheFilledDialog)
{
    Show([&](const ConnectDialogUi& ui) {
        Type(ui.host, QStringLiteral("192.168.0.10"));
        Type(ui.handle, Q(u"たろう"));
        ChooseColor(ui, QColor(200, 0, 0));
        ui.ok->setFocus();
        QTest::qWait(50);
        // save() returns false when the file cannot be written, so the test needs a writable
        // working directory.
        EXPECT_TRUE(ui.window->grab().save(QStringLiteral("connect_dialog.png")));
        ui.cancel->click();
    });
}
