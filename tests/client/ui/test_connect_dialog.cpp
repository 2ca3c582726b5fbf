// The connect dialog worked through its widgets as the chat view shows it: first showing, the OK
// rule, the port and handle checks with their warnings, values kept between showings, the colour
// dialog; and the colour swatch's pixels.
#include "colorswatch.h"
#include "connectdialog.h"
#include "modal_answer.h"
#include "qt_text.h"
#include "singlelineedit.h"
#include "user_input.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <climits>
#include <functional>
#include <set>

namespace {

// Drives a connect dialog and its colour swatch through real key presses, pastes and button
// clicks, then compares widgets, stored values, warning boxes and painted pixels with what is
// expected. Both the connect dialog and the colour dialog are modal, so the fixture arms an answer
// before opening them, and that answer runs the test's steps from inside the dialog's own event
// loop. One dialog object serves all showings within a test, which is how values carry over from
// one showing to the next; the port is preset again before each. Warning boxes are recorded while
// they are up and compared afterwards, so a test clears the record before a step that it counts
// alone. The swatch test at the end needs no fixture and renders the widget directly.
const int VIEW_PRESET_PORT = 12345;
const QString NOT_AN_INTEGER = QStringLiteral("整数を入力してください。");
const QString OUT_OF_RANGE = QStringLiteral("0 から 65535 までの整数を入力してください。");
// The text speaks of characters, but the limit is counted in code page 932 bytes: 26 full-width
// characters make 52 bytes and are refused with it.
const QString HANDLE_TOO_LONG = QStringLiteral("50 文字以内で入力してください。");

// The dialog's controls while it is up.
struct DialogUi {
    // Finds the controls by type and object name. A control that is renamed or changes its class
    // comes back null, which complete() reports before a test can use it. The dialog owns the
    // widgets, so these pointers hold no longer than it does.
    explicit DialogUi(ConnectDialog* dialog)
        : window(dialog),
          host(dialog->findChild<SingleLineEdit*>(QStringLiteral("host"))),
          port(dialog->findChild<SingleLineEdit*>(QStringLiteral("port"))),
          handle(dialog->findChild<SingleLineEdit*>(QStringLiteral("handle"))),
          colour(dialog->findChild<QPushButton*>(QStringLiteral("colour"))),
          ok(dialog->findChild<QPushButton*>(QStringLiteral("ok"))),
          cancel(dialog->findChild<QPushButton*>(QStringLiteral("cancel"))),
          swatch(dialog->findChild<ColorSwatch*>(QStringLiteral("swatch"))),
          tls(dialog->findChild<QCheckBox*>(QStringLiteral("tls")))
    {
    }
    bool complete() const { return host && port && handle && colour && ok && cancel && swatch && tls; }

    ConnectDialog* window;
    SingleLineEdit* host;
    SingleLineEdit* port;
    SingleLineEdit* handle;
    QPushButton* colour;
    QPushButton* ok;
    QPushButton* cancel;
    ColorSwatch* swatch;
    QCheckBox* tls;
};

// Goes through the clipboard and Ctrl+V, so the field's own handling of pasted text runs, which
// setText() would not exercise. The clipboard's former content is lost.
void paste(QWidget* field, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// Select all, delete, and paste the new text (which may hold tabs, as no key types them).
void replaceText(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty())
        paste(field, text);
}

::testing::AssertionResult focusedWithAllSelected(QWidget* window, QLineEdit* field)
{
    // focusWidget() names the widget that holds the focus within this window even when the window
    // is not the active one, so the answer does not depend on activation coming back after a
    // warning box has closed.
    if (window->focusWidget() != field)
        return ::testing::AssertionFailure() << "the focus is in " << window->focusWidget()->objectName().toStdString();
    // For an empty field both strings are empty, so there the check is of the focus alone.
    if (field->selectedText() != field->text())
        return ::testing::AssertionFailure() << "selected \"" << field->selectedText().toStdString() << "\" of \""
                                             << field->text().toStdString() << '"';
    return ::testing::AssertionSuccess();
}

// One of the two buttons is enough to make this true.
bool hasMinimizeOrMaximize(Qt::WindowFlags flags)
{
    return flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

// Every pixel of the swatch's contents: a one-pixel black outline around fill; and the sunken
// edge around them, dark at the top and left, light at the bottom and right.
::testing::AssertionResult paintsOutlined(ColorSwatch* swatch, const QColor& fill)
{
    // grab() renders the widget into a pixmap, so the swatch need not be on the screen. Pixel
    // positions are used as widget coordinates, which holds at a device pixel ratio of 1.
    const QImage image = swatch->grab().toImage();
    const QRect contents = swatch->contentsRect();
    for (int y = contents.top(); y <= contents.bottom(); ++y) {
        for (int x = contents.left(); x <= contents.right(); ++x) {
            // Pixels on the border of the contents rectangle are expected black, the rest in the
            // fill colour. With a black fill the two cannot be told apart, so the outline is
            // really proved by the other colours.
            const bool outline = x == contents.left() || x == contents.right() || y == contents.top() ||
                                 y == contents.bottom();
            const QRgb expected = outline ? QColor(Qt::black).rgb() : fill.rgb();
            if (image.pixel(x, y) != expected)
                return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << std::hex
                                                     << image.pixel(x, y) << ", expected " << expected;
        }
    }
    const QRgb dark = swatch->palette().dark().color().rgb();
    const QRgb light = swatch->palette().light().color().rgb();
    // The edge is sampled once per side, at the middle, away from the corners where dark and light
    // meet.
    const int middleY = image.height() / 2;
    if (image.pixel(0, middleY) != dark || image.pixel(image.width() / 2, 0) != dark ||
        image.pixel(image.width() - 1, middleY) != light || image.pixel(image.width() / 2, image.height() - 1) != light)
        return ::testing::AssertionFailure() << "no sunken edge around the contents";
    return ::testing::AssertionSuccess();
}

class ConnectDialogTest : public ::testing::Test {
protected:
    // Both parts are needed to tell the outcomes apart: a dialog cancelled by the test and one
    // cancelled by show() give the same Rejected result, and leftOpen is true just for the second.
    struct Showing {
        int result;
        bool leftOpen;
    };

    // Shows the dialog as the chat view does (port preset) and works it with act once it is up.
    // A dialog that act leaves open is cancelled, and leftOpen tells so.
    Showing show(const std::function<void(const DialogUi&)>& act)
    {
        bool leftOpen = false;
        // Has to exist before exec(), which does not return until the dialog is closed; the steps
        // run from within that call.
        ModalAnswer<ConnectDialog> answer([&](ConnectDialog* up) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(up));
            const DialogUi ui(up);
            EXPECT_TRUE(ui.complete());
            // With a control missing, the steps would go through a null pointer, so they are
            // skipped; the dialog is then still open and is cancelled below, and the test fails
            // without hanging.
            if (ui.complete())
                act(ui);
            // Accepting or rejecting hides the dialog, so one still visible here was kept open,
            // for example by a warning on OK. Without the reject() that follows, exec() would
            // never return.
            leftOpen = up->isVisible();
            if (leftOpen)
                up->reject();
        });
        // Undoes whatever port an earlier showing left. The host, handle and colour are not
        // touched, so a test that needs them fresh has to set them itself.
        dialog.setPort(VIEW_PRESET_PORT);
        const int result = dialog.exec();
        EXPECT_EQ(1, answer.count());
        return {result, leftOpen};
    }

    // Works the colour dialog that the colour button opens with act; one left open is cancelled.
    static void clickColourButton(const DialogUi& ui, const std::function<void(QColorDialog*)>& act)
    {
        // A second answer nested in the one of show(): the connect dialog stays up beneath while
        // the colour dialog is worked.
        ModalAnswer<QColorDialog> answer([&](QColorDialog* colours) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(colours));
            act(colours);
            if (colours->isVisible())
                colours->reject();
        });
        ui.colour->click();
        // Read straight after the click, so the click has to run the colour dialog to its end
        // before it returns. A button that opened nothing gives 0 here.
        EXPECT_EQ(1, answer.count());
    }

    static void chooseColour(const DialogUi& ui, const QColor& colour)
    {
        clickColourButton(ui, [&](QColorDialog* colours) {
            colours->setCurrentColor(colour);
            colours->accept();
        });
    }

    void SetUp() override
    {
        // Looks at each box while it is up, since its labels can be asked for their selection only
        // as long as they exist. One entry goes into looks per box, in step with the recorder's
        // list.
        recorder.whileShown = [this](QMessageBox* box) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            bool textSelected = false;
            for (const QLabel* label : box->findChildren<QLabel*>())
                textSelected = textSelected || label->hasSelectedText();
            looks.push_back({box->windowFlags(), textSelected});
        };
    }

    // Both lists are emptied together, as expectWarnings() pairs them by index.
    void clearBoxes()
    {
        recorder.boxes.clear();
        looks.clear();
    }

    // The boxes seen since the last clearBoxes(): count warnings with this text, each plainly
    // framed and with its text not shown selected.
    void expectWarnings(size_t count, const QString& text = QString())
    {
        // The sizes are asserted first so that the loop cannot read past either list. A failed
        // ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(count, recorder.boxes.size());
        ASSERT_EQ(count, looks.size());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ((SeenBox{QStringLiteral("Brisko"), text, QMessageBox::Warning}), recorder.boxes[i]);
            EXPECT_FALSE(hasMinimizeOrMaximize(looks[i].flags));
            EXPECT_FALSE(looks[i].textSelected);
        }
    }

    // Lives as long as the test, across all its showings, and can be read after a showing has
    // ended.
    ConnectDialog dialog;

private:
    struct BoxLook {
        Qt::WindowFlags flags;
        bool textSelected;
    };
    BoxRecorder recorder;
    std::vector<BoxLook> looks;
};

}  // namespace

TEST_F(ConnectDialogTest, FirstShowingIsEmptyWithThePresetPortABlackSwatchAndOkDisabled)
{
    const Showing showing = show([](const DialogUi& ui) {
        EXPECT_EQ(QStringLiteral("接続"), ui.window->windowTitle());
        EXPECT_FALSE(hasMinimizeOrMaximize(ui.window->windowFlags()));
        EXPECT_EQ(QString(), ui.host->text());
        EXPECT_EQ(QStringLiteral("12345"), ui.port->text());
        EXPECT_EQ(QString(), ui.handle->text());
        EXPECT_FALSE(ui.tls->isChecked());
        EXPECT_TRUE(ui.host->hasFocus());
        EXPECT_TRUE(paintsOutlined(ui.swatch, Qt::black));

        EXPECT_FALSE(ui.ok->isEnabled());
        // OK is the default button even while disabled. The other two have autoDefault off, which
        // a push button in a dialog has on by itself; with it on, whichever had the focus would
        // take over the Enter key.
        EXPECT_TRUE(ui.ok->isDefault());
        EXPECT_FALSE(ui.colour->autoDefault());
        EXPECT_FALSE(ui.cancel->autoDefault());
        EXPECT_EQ(QStringLiteral("OK"), ui.ok->text());
        EXPECT_EQ(QStringLiteral("設定..."), ui.colour->text());
        EXPECT_EQ(QStringLiteral("ｷｬﾝｾﾙ"), ui.cancel->text());
        // A set, since the order in which the labels are found does not matter; a label with any
        // other text still makes the comparison fail.
        std::set<QString> labels;
        for (const QLabel* label : ui.window->findChildren<QLabel*>())
            labels.insert(label->text());
        EXPECT_EQ((std::set<QString>{QStringLiteral("ホスト名"), QStringLiteral("ポート番号"),
                                     QStringLiteral("ハンドル名"), QStringLiteral("色")}),
                  labels);
        ui.cancel->click();
    });
    EXPECT_EQ(QDialog::Rejected, showing.result);
    EXPECT_FALSE(showing.leftOpen);
    expectWarnings(0);
    EXPECT_EQ(QColor(Qt::black).rgb(), dialog.colour().rgb());
}

TEST_F(ConnectDialogTest, ControlsFollowTheTemplateInSizeAndTabOrder)
{
    show([](const DialogUi& ui) {
        // The template's size and places, with one row more above the buttons for "暗号化 (TLS)":
        // the buttons and the bottom edge move down by it, the check box comes last in the tab
        // order, so that every other control keeps its place in it. In pixels of the template's
        // font as setup.sh installs it, 9-point IPAPGothic on the offscreen platform's 96 dpi, where
        // 4 dialog units across are 7 pixels and 8 down are 13: the dialog 207 x 103 + 12 units,
        // the host field at (46, 11) 154 x 12, the colour button at (74, 59) 29 x 13, OK and
        // Cancel at (48, 82 + 12) and (107, 82 + 12), 50 x 14.
        ASSERT_EQ(QStringLiteral("IPAPGothic"), QFontInfo(ui.window->font()).family());
        // Fractions round to the nearest pixel, halves upwards: 207 units across give 207 * 7 / 4
        // = 362.25, so 362, and 115 down give 115 * 13 / 8 = 186.875, so 187. The host field's
        // left edge is 46 * 7 / 4 = 80.5, so 81.
        EXPECT_EQ(QSize(362, 187), ui.window->size());
        EXPECT_EQ(QRect(81, 18, 270, 20), ui.host->geometry());
        EXPECT_EQ(QRect(130, 96, 51, 21), ui.colour->geometry());
        EXPECT_EQ(QRect(84, 153, 88, 23), ui.ok->geometry());
        EXPECT_EQ(QRect(187, 153, 88, 23), ui.cancel->geometry());
        EXPECT_EQ(QStringLiteral("暗号化 (TLS)"), ui.tls->text());
        EXPECT_LT(ui.colour->geometry().bottom(), ui.tls->geometry().top());
        EXPECT_LT(ui.tls->geometry().bottom(), ui.ok->geometry().top());

        const std::vector<QWidget*> tabOrder = {ui.host, ui.port, ui.handle, ui.colour, ui.ok, ui.cancel, ui.tls};
        std::vector<QWidget*> chain;
        QWidget* widget = ui.host;
        // Walks the focus chain once round from the host field, keeping the widgets that Tab can
        // reach; labels and the like are passed over. The limit ends the walk at eight entries,
        // one more than expected, so a chain that does not come back to the host fails the
        // comparison instead of growing on.
        do {
            if (widget->focusPolicy() & Qt::TabFocus)
                chain.push_back(widget);
            widget = widget->nextInFocusChain();
        } while (widget != ui.host && chain.size() <= tabOrder.size());
        EXPECT_EQ(tabOrder, chain);

        const QList<QWidget*> controls = ui.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The eight controls of DialogUi and the four labels. A new control has to be added to
        // this count, and the loop then checks that it lies inside the window and overlaps none of
        // the others.
        EXPECT_EQ(12, controls.size());
        for (qsizetype i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(ui.window->rect().contains(controls[i]->geometry())) << i;
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << " and " << j;
        }
    });
}

TEST_F(ConnectDialogTest, OkIsEnabledOnlyWhileHostAndHandleHoldText)
{
    const Showing showing = show([](const DialogUi& ui) {
        typeText(ui.host, QStringLiteral("h"));
        EXPECT_FALSE(ui.ok->isEnabled()) << "handle still empty";
        typeText(ui.handle, QStringLiteral("n"));
        EXPECT_TRUE(ui.ok->isEnabled());
        // Leaves the host empty again, so the rule is checked on the way back too: OK must not
        // stay enabled once it has been.
        QTest::keyClick(ui.host, Qt::Key_Backspace);
        EXPECT_FALSE(ui.ok->isEnabled()) << "host emptied";
        typeText(ui.host, QStringLiteral("server"));
        // Clicking a disabled button does nothing. The ASSERT leaves just this lambda, and show()
        // then cancels the dialog.
        ASSERT_TRUE(ui.ok->isEnabled());
        ui.ok->click();
    });
    EXPECT_EQ(QDialog::Accepted, showing.result);
    expectWarnings(0);
    EXPECT_EQ(QStringLiteral("server"), dialog.host());
    EXPECT_EQ(QStringLiteral("n"), dialog.handle());
    EXPECT_EQ(VIEW_PRESET_PORT, dialog.port());
}

TEST_F(ConnectDialogTest, PortIsCheckedOnOk)
{
    // Places a character on either side of the 31-byte limit: "80" and 29 blanks fill 31 bytes, so
    // the x after them is the 32nd and is not read; with 28 blanks the x is the 31st and spoils
    // the number.
    const QString blanks29(29, u' ');
    // What the dialog stores depends on the failure. A number out of range is stored as read, held
    // at INT_MAX or INT_MIN when it does not fit an int, so 65536 stays 65536. Text that is no
    // integer stores nothing, and the preset 12345 remains.
    const struct {
        QString text;
        QString warning;  // empty: accepted
        int port;         // the value afterwards
    } cases[] = {
        {QStringLiteral("0"), {}, 0},
        {QStringLiteral("65535"), {}, 65535},
        {QStringLiteral(" 80 "), {}, 80},
        {QStringLiteral("\t+80\t"), {}, 80},
        {QStringLiteral("80") + blanks29 + u'x', {}, 80},  // only the first 31 bytes are read
        {QStringLiteral("65536"), OUT_OF_RANGE, 65536},
        {QStringLiteral("-1"), OUT_OF_RANGE, -1},
        {QStringLiteral("99999999999"), OUT_OF_RANGE, INT_MAX},
        {QStringLiteral("4294967376"), OUT_OF_RANGE, INT_MAX},            // 2^32 + 80 must not wrap to 80
        {QStringLiteral("18446744073709551696"), OUT_OF_RANGE, INT_MAX},  // nor 2^64 + 80
        {QStringLiteral("-99999999999"), OUT_OF_RANGE, INT_MIN},
        {QString(), NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {QStringLiteral("12a"), NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {QStringLiteral("1 2"), NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {QStringLiteral("- 1"), NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {QStringLiteral("0x10"), NOT_AN_INTEGER, VIEW_PRESET_PORT},
        {QStringLiteral("８０"), NOT_AN_INTEGER, VIEW_PRESET_PORT},  // full-width digits
        {QStringLiteral("80") + blanks29.left(28) + u'x', NOT_AN_INTEGER, VIEW_PRESET_PORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("port text \"" + c.text.toStdString() + '"');
        clearBoxes();
        const Showing showing = show([&](const DialogUi& ui) {
            typeText(ui.host, QStringLiteral("server"));
            typeText(ui.handle, QStringLiteral("me"));
            replaceText(ui.port, c.text);
            ui.ok->click();
            if (!c.warning.isEmpty()) {
                EXPECT_TRUE(focusedWithAllSelected(ui.window, ui.port));
            }
        });
        // Rejected after a warning comes from show() cancelling the dialog that stayed open, not
        // from the OK click, hence the check of leftOpen beside it.
        EXPECT_EQ(c.warning.isEmpty() ? QDialog::Accepted : QDialog::Rejected, showing.result);
        EXPECT_EQ(!c.warning.isEmpty(), showing.leftOpen) << "the dialog stays open after a warning";
        EXPECT_EQ(c.port, dialog.port());
        expectWarnings(c.warning.isEmpty() ? 0 : 1, c.warning);
    }
}

TEST_F(ConnectDialogTest, EveryKeystrokeInTheHostWarnsOfABadPortAndMovesTheFocusThere)
{
    show([&](const DialogUi& ui) {
        replaceText(ui.port, QString());
        typeText(ui.handle, QStringLiteral("me"));
        // Typing the handle while the port is already empty may bring up warnings as well; they
        // are dropped here so that the count below is of the host's two keystrokes.
        clearBoxes();
        typeText(ui.host, QStringLiteral("ab"));
        // Two letters, two boxes: the check runs again at each keystroke, not once for the whole
        // entry.
        expectWarnings(2, NOT_AN_INTEGER);
        EXPECT_TRUE(focusedWithAllSelected(ui.window, ui.port));
        // The texts checked before the port were taken all the same.
        EXPECT_EQ(QStringLiteral("ab"), dialog.host());
        // The bad port has no say in whether OK is enabled; host and handle both hold text, and
        // that is enough.
        EXPECT_TRUE(ui.ok->isEnabled());
    });
}

TEST_F(ConnectDialogTest, HandleHoldsAtMostFiftyCodePage932Bytes)
{
    enum Way { Typed, Pasted, Committed };
    const QString a49(49, u'a');
    // A full-width character takes two bytes, so 25 of them fill the 50. After 49 letters one byte
    // is left: the full-width character would make 51 and is dropped whole, never halved. When
    // typed, the x after it still fits and is taken, which is why that case ends in x.
    const struct {
        Way way;
        QString input;
        QString kept;
    } cases[] = {
        {Typed, QString(51, u'a'), QString(50, u'a')},
        {Typed, QString(26, u'表'), QString(25, u'表')},
        {Typed, a49 + QStringLiteral("表x"), a49 + u'x'},
        {Pasted, QString(60, u'a'), QString(50, u'a')},
        {Pasted, a49 + QStringLiteral("表"), a49},
        {Committed, QString(26, u'表'), QString(25, u'表')},
        {Committed, QString(51, u'ｱ'), QString(50, u'ｱ')},  // half-width kana: one byte each
        {Committed, a49 + QStringLiteral("ｱ表"), a49 + QStringLiteral("ｱ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "way " << c.way << ", input \"" << c.input.toStdString() << '"');
        // Values outlive a showing, so without this the previous case's handle would use up the
        // limit.
        dialog.setHandle(QString());
        show([&](const DialogUi& ui) {
            if (c.way == Typed)
                typeText(ui.handle, c.input);
            else if (c.way == Pasted)
                paste(ui.handle, c.input);
            else
                commitFromInputMethod(ui.handle, c.input);
            EXPECT_EQ(c.kept, ui.handle->text());
        });
        EXPECT_EQ(c.kept, dialog.handle());
    }
    // Covers all the cases at once, as nothing cleared the record in between: text over the limit
    // is cut without a warning box.
    expectWarnings(0);
}

TEST_F(ConnectDialogTest, PastedTextIsCutAtItsFirstLineBreak)
{
    // A carriage return or a line feed alone is enough to cut, not just the pair. It matters
    // because the handle is sent inside the LGIN line, where a line break would end the command
    // and turn the rest into another one.
    const struct {
        const char* field;
        QString pasted;
        QString kept;
    } cases[] = {
        {"host", QStringLiteral("server\r\nSEND injected"), QStringLiteral("server")},
        {"handle", QStringLiteral("bob\r\nSEND injected"), QStringLiteral("bob")},
        {"handle", QStringLiteral("bob\nx"), QStringLiteral("bob")},
        {"port", QStringLiteral("80\r81"), QStringLiteral("80")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        show([&](const DialogUi& ui) {
            auto* field = ui.window->findChild<SingleLineEdit*>(QLatin1String(c.field));
            replaceText(field, c.pasted);
            EXPECT_EQ(c.kept, field->text());
        });
    }
}

// The handle field tells (a warning sign in it, with its tool tip) what the server will make of a
// name that it does not keep as typed; every control stays where it was.
TEST_F(ConnectDialogTest, HandleFieldTellsWhenTheServerWillCutTheName)
{
    // The part of the note that is shared by names cut for length and names cut at a blank.
    const QString cut = QStringLiteral("名前は先頭の 30 バイトまで (空白があればその前まで) です。");
    // The limit is 30 bytes in the server's encoding, and a character is not split: one letter and
    // 16 full-width characters make 33 bytes, and 14 of the 16 are kept, 29 bytes in all, since
    // the next would end at byte 31. A blank cuts the name however short it is. A character that
    // cannot be encoded becomes a question mark, a note that comes without the one about cutting.
    const struct {
        QString typed;
        QString note;
    } cases[] = {
        {QStringLiteral("guest1"), QString()},
        {QString(30, u'a'), QString()},
        {QStringLiteral("表示ソ太郎表示ソ太郎表示ソ太郎"), QString()},  // 30 bytes
        {QString(31, u'a'), QStringLiteral("サーバーでの名前は「%1」になります。").arg(QString(30, u'a')) + cut},
        {QStringLiteral("a山田太郎山田太郎山田太郎山田太郎"),
         QStringLiteral("サーバーでの名前は「a山田太郎山田太郎山田太郎山田」になります。") + cut},
        {QStringLiteral("山田 太郎"), QStringLiteral("サーバーでの名前は「山田」になります。") + cut},
        {QStringLiteral("café"),
         QStringLiteral("サーバーでの名前は「caf?」になります。シフト JIS にない文字は「?」に変わります。")},
        {QStringLiteral("  "), QStringLiteral("空白だけの名前ではログインできません")},
    };
    // All names are tried in one showing, so the sign also has to disappear and its text change as
    // the field goes from one name to the next.
    show([&](const DialogUi& ui) {
        const QRect place = ui.handle->geometry();
        // Makes sure that the first action is the warning sign and that there is no other to
        // confuse it with.
        ASSERT_EQ(1, ui.handle->actions().size());
        const QAction* sign = ui.handle->actions().constFirst();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            replaceText(ui.handle, c.typed);
            EXPECT_EQ(c.typed, ui.handle->text());
            EXPECT_EQ(!c.note.isEmpty(), sign->isVisible());
            EXPECT_EQ(c.note, sign->toolTip());
            EXPECT_EQ(c.note, ui.handle->toolTip());
            EXPECT_EQ(place, ui.handle->geometry());
        }
        // An empty field gets no note, unlike one that holds only blanks; the disabled OK button
        // covers that case.
        replaceText(ui.handle, QString());
        EXPECT_FALSE(sign->isVisible());
    });
    expectWarnings(0);
}

TEST_F(ConnectDialogTest, HandleSetLongerByTheProgramIsRefusedOnOk)
{
    // 51 and 52 bytes, both just over the limit of 50. setHandle() does not cut as typing and
    // pasting do, so the check on OK is what stops such a handle.
    const QString tooLong[] = {QString(51, u'a'), QString(26, u'表')};
    for (const QString& handle : tooLong) {
        SCOPED_TRACE(handle.toStdString());
        clearBoxes();
        dialog.setHost(QStringLiteral("server"));
        dialog.setHandle(handle);
        const Showing showing = show([](const DialogUi& ui) {
            // OK looks only at whether there is text, so it can be pressed with a handle that is
            // too long.
            EXPECT_TRUE(ui.ok->isEnabled());
            ui.ok->click();
            EXPECT_TRUE(focusedWithAllSelected(ui.window, ui.handle));
        });
        EXPECT_TRUE(showing.leftOpen);
        EXPECT_EQ(QDialog::Rejected, showing.result);
        expectWarnings(1, HANDLE_TOO_LONG);
    }
}

TEST_F(ConnectDialogTest, TypedValuesAndTheColourOutliveACancel)
{
    const QColor red(255, 0, 0);
    const Showing cancelled = show([&](const DialogUi& ui) {
        typeText(ui.host, QStringLiteral("ホスト"));
        typeText(ui.handle, QStringLiteral("表示名"));
        // Accepts the colour dialog but not the connect dialog: the colour counts from then on,
        // and the Cancel that follows does not take it back.
        chooseColour(ui, red);
        EXPECT_TRUE(paintsOutlined(ui.swatch, red));
        ui.cancel->click();
    });
    EXPECT_FALSE(cancelled.leftOpen);
    EXPECT_EQ(red.rgb(), dialog.colour().rgb());
    EXPECT_EQ(QStringLiteral("表示名"), dialog.handle());

    // Nothing is typed this time; the texts, the swatch and the enabled OK button all come from
    // the showing that was cancelled.
    const Showing accepted = show([&](const DialogUi& ui) {
        EXPECT_EQ(QStringLiteral("ホスト"), ui.host->text());
        EXPECT_EQ(QStringLiteral("表示名"), ui.handle->text());
        EXPECT_TRUE(ui.ok->isEnabled());
        EXPECT_TRUE(paintsOutlined(ui.swatch, red));
        QTest::keyClick(ui.host, Qt::Key_Return);  // Enter presses OK
    });
    EXPECT_EQ(QDialog::Accepted, accepted.result);
    EXPECT_EQ(QStringLiteral("ホスト"), dialog.host());
    EXPECT_EQ(red.rgb(), dialog.colour().rgb());
    expectWarnings(0);
}

TEST_F(ConnectDialogTest, ColourDialogOpensOnTheCurrentColourAndItsCancelChangesNothing)
{
    const QColor chosen(10, 200, 30);
    show([&](const DialogUi& ui) {
        clickColourButton(ui, [&](QColorDialog* colours) {
            // No colour has been chosen yet, so the colour dialog starts from the dialog's initial
            // black; the second opening below has to start from the colour accepted here.
            EXPECT_EQ(QColor(Qt::black).rgb(), colours->currentColor().rgb());
            EXPECT_TRUE(colours->testOption(QColorDialog::DontUseNativeDialog));
            EXPECT_FALSE(hasMinimizeOrMaximize(colours->windowFlags()));
            colours->setCurrentColor(chosen);
            colours->accept();
        });
        clickColourButton(ui, [&](QColorDialog* colours) {
            EXPECT_EQ(chosen.rgb(), colours->currentColor().rgb());
            // Blue is set and then abandoned. The swatch and the stored colour are compared with
            // the earlier choice, so a dialog that took over the current colour without waiting
            // for acceptance would fail.
            colours->setCurrentColor(Qt::blue);
            colours->reject();
        });
        EXPECT_TRUE(paintsOutlined(ui.swatch, chosen));
    });
    EXPECT_EQ(chosen.rgb(), dialog.colour().rgb());
}

TEST_F(ConnectDialogTest, CustomColoursAreWhiteAtStartAndKeptForTheRun)
{
    // What Qt's own store may hold from an earlier run of the program.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor(60, 60, 60));
    // Differs from the white of the start, the grey put into the store above and the black put
    // there later, so finding it again can have one source only.
    const QColor added(12, 34, 56);
    show([&](const DialogUi& ui) {
        clickColourButton(ui, [&](QColorDialog* colours) {
            // The store was filled with grey just before, so white here means that the slots are
            // set when the colour dialog is opened.
            for (int i = 0; i < QColorDialog::customCount(); ++i)
                EXPECT_EQ(QColor(Qt::white).rgb(), QColorDialog::customColor(i).rgb()) << i;
            QColorDialog::setCustomColor(5, added);  // as its "add to custom colours" does
            colours->reject();
        });
        // QColorDialog keeps its custom colours in one store for the whole process. Overwriting
        // the slot between the two openings shows that the added colour is kept apart from that
        // store and put back at the next opening, even though the first one was cancelled.
        QColorDialog::setCustomColor(5, Qt::black);
        clickColourButton(ui, [&](QColorDialog*) {
            EXPECT_EQ(added.rgb(), QColorDialog::customColor(5).rgb());
            // A neighbouring slot that nobody changed is still white, so the one addition did not
            // spread. This opening is left for clickColourButton() to cancel.
            EXPECT_EQ(QColor(Qt::white).rgb(), QColorDialog::customColor(4).rgb());
        });
    });
}

TEST(ColorSwatch, PaintsItsColourInsideABlackOutlineOnASunkenEdge)
{
    const struct {
        QColor set;
        QColor painted;
    } cases[] = {
        {Qt::black, Qt::black},
        {QColor(255, 0, 0), QColor(255, 0, 0)},
        {QColor(10, 200, 30), QColor(10, 200, 30)},
        {QColor(), Qt::white},  // no colour to paint: the empty swatch's white
    };
    ColorSwatch swatch;
    // A widget without a layout or a showing has no useful size of its own; this one leaves room
    // for the edge, the outline and some fill inside them.
    swatch.resize(36, 18);
    EXPECT_TRUE(paintsOutlined(&swatch, Qt::black)) << "black before any colour is set";
    // The same swatch takes the colours one after another, so each has to replace the one before.
    // The invalid colour comes last, after a green, and must give white rather than leave the
    // green standing.
    for (const auto& c : cases) {
        swatch.setColor(c.set);
        EXPECT_TRUE(paintsOutlined(&swatch, c.painted)) << c.set.name().toStdString();
    }
}
