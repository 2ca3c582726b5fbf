#include "connectdialog.h"

#include "colorswatch.h"
#include "cp932codec.h"
#include "dialogframe.h"
#include "dialogunits.h"
#include "messagebox.h"
#include "posts.h"
#include "program.h"
#include "protocol.h"
#include "singlelineedit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <array>
#include <climits>

namespace {

// Only the start of the port field is read, as a short text buffer would hold it.
const int PORT_TEXT_MAX_BYTES = 31;

// The values kept between runs, in the program's settings.
const QString SETTINGS_GROUP = QStringLiteral("Connection");
const QString HOST_KEY = QStringLiteral("Host");
const QString PORT_KEY = QStringLiteral("Port");
const QString HANDLE_KEY = QStringLiteral("Handle");
const QString COLOUR_KEY = QStringLiteral("Colour");
const QString CUSTOM_COLOURS_KEY = QStringLiteral("CustomColours");
const QString TLS_KEY = QStringLiteral("TLS");

// The row of "暗号化 (TLS)", added above the buttons: they move down by it, and so does the
// dialog's bottom edge. Everything else stays where the template puts it.
constexpr int TLS_ROW_HEIGHT = 12;

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// A decimal integer with an optional sign and blanks or tabs around it, read from the text's
// first PORT_TEXT_MAX_BYTES code page 932 bytes. A value beyond the range of int becomes the
// nearest int, so that it fails the range check instead of wrapping into it.
bool readInteger(const QString& text, int* value)
{
    const QByteArray bytes = Cp932::fromUnicode(text).left(PORT_TEXT_MAX_BYTES);
    qsizetype pos = 0;
    while (pos < bytes.size() && isBlank(bytes[pos]))
        ++pos;
    bool negative = false;
    if (pos < bytes.size() && (bytes[pos] == '+' || bytes[pos] == '-'))
        negative = bytes[pos++] == '-';
    const qsizetype firstDigit = pos;
    long long magnitude = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
        magnitude = std::min(magnitude * 10 + (bytes[pos] - '0'), -(long long)INT_MIN);
        ++pos;
    }
    if (pos == firstDigit)
        return false;
    while (pos < bytes.size() && isBlank(bytes[pos]))
        ++pos;
    if (pos != bytes.size())
        return false;
    *value = int(std::clamp(negative ? -magnitude : magnitude, (long long)INT_MIN, (long long)INT_MAX));
    return true;
}

}  // namespace

ConnectDialog::ConnectDialog(QWidget* parent) : QDialog(parent, DIALOG_FRAME)
{
    m_customColours.fill(qRgb(255, 255, 255));
    setWindowTitle(QStringLiteral("接続"));
    setFont(DialogUnits::templateFont());
    createControls();

    connect(m_hostEdit, &QLineEdit::textChanged, this, &ConnectDialog::onHostOrHandleChanged);
    connect(m_handleEdit, &QLineEdit::textChanged, this, &ConnectDialog::onHostOrHandleChanged);
    connect(m_handleEdit, &QLineEdit::textChanged, this, &ConnectDialog::showKeptHandle);
    connect(m_colourButton, &QPushButton::clicked, this, &ConnectDialog::chooseColour);
    connect(m_okButton, &QPushButton::clicked, this, &ConnectDialog::onOkClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tlsBox, &QCheckBox::toggled, this, [this](bool checked) {
        if (!m_exchanging)
            m_usesTls = checked;
    });
}

// The controls at their places in dialog units, created in tab order.
void ConnectDialog::createControls()
{
    const DialogUnits units(font());

    m_hostEdit = new SingleLineEdit(this);
    units.place(m_hostEdit, "host", 46, 11, 154, 12);
    // No digits-only input: anything may be typed, and OK tells what is wrong with it.
    m_portEdit = new SingleLineEdit(this);
    units.place(m_portEdit, "port", 46, 27, 50, 12);
    m_handleEdit = new SingleLineEdit(this);
    m_handleEdit->setMaxBytes(HANDLE_MAX_BYTES);
    units.place(m_handleEdit, "handle", 46, 43, 119, 12);
    // Inside the field, so that every control keeps its place; shown while the name would be cut.
    m_handleNote = m_handleEdit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                           QLineEdit::TrailingPosition);
    m_handleNote->setVisible(false);

    // Only OK takes Enter.
    m_colourButton = new QPushButton(QStringLiteral("設定..."), this);
    m_colourButton->setAutoDefault(false);
    m_colourButton->setAccessibleDescription(QStringLiteral("自分の行の色を選びます"));
    units.place(m_colourButton, "colour", 74, 59, 29, 13);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setDefault(true);
    m_okButton->setEnabled(false);
    units.place(m_okButton, "ok", 48, 82 + TLS_ROW_HEIGHT, 50, 14);
    m_cancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    m_cancelButton->setAutoDefault(false);
    units.place(m_cancelButton, "cancel", 107, 82 + TLS_ROW_HEIGHT, 50, 14);

    m_swatch = new ColorSwatch(this);
    units.place(m_swatch, "swatch", 46, 59, 24, 12);

    // Made after the template's controls, so that theirs stay the first places in the tab order.
    m_tlsBox = new QCheckBox(QStringLiteral("暗号化 (TLS)"), this);
    m_tlsBox->setAccessibleDescription(QStringLiteral("サーバーと TLS で暗号化して話します"));
    units.place(m_tlsBox, "tls", 46, 78, 110, 10);

    // Each label names the control beside it, for screen readers too.
    const struct {
        const char16_t* text;
        int x, y, width, height;
        QWidget* control;
    } labels[] = {
        {u"ホスト名", 13, 13, 26, 8, m_hostEdit},
        {u"ポート番号", 10, 29, 33, 9, m_portEdit},
        {u"ハンドル名", 10, 45, 33, 9, m_handleEdit},
        {u"色", 20, 61, 10, 8, m_swatch},
    };
    for (const auto& l : labels) {
        auto* label = new QLabel(QString::fromUtf16(l.text), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(units.toPixels(l.x, l.y, l.width, l.height));
        label->setBuddy(l.control);
    }

    setFixedSize(units.toPixelsX(207), units.toPixelsY(103 + TLS_ROW_HEIGHT));
}

QString ConnectDialog::host() const
{
    return m_host;
}

void ConnectDialog::setHost(const QString& host)
{
    m_host = host;
}

int ConnectDialog::port() const
{
    return m_port;
}

void ConnectDialog::setPort(int port)
{
    m_port = port;
}

QString ConnectDialog::handle() const
{
    return m_handle;
}

void ConnectDialog::setHandle(const QString& handle)
{
    m_handle = handle;
}

QColor ConnectDialog::colour() const
{
    return m_colour;
}

void ConnectDialog::setColour(const QColor& colour)
{
    m_colour = colour;
    m_swatch->setColor(colour);
}

bool ConnectDialog::usesTls() const
{
    return m_usesTls;
}

void ConnectDialog::readSettings(QSettings& settings)
{
    settings.beginGroup(SETTINGS_GROUP);
    m_host = settings.value(HOST_KEY, m_host).toString();
    bool isNumber = false;
    const int port = settings.value(PORT_KEY).toInt(&isNumber);
    if (isNumber && port >= PORT_MIN && port <= PORT_MAX)
        m_port = port;
    m_handle = settings.value(HANDLE_KEY, m_handle).toString();
    m_usesTls = settings.value(TLS_KEY, m_usesTls).toBool();
    const QColor colour(settings.value(COLOUR_KEY).toString());
    if (colour.isValid())
        setColour(colour);
    const QStringList custom = settings.value(CUSTOM_COLOURS_KEY).toStringList();
    for (qsizetype i = 0; i < custom.size() && i < qsizetype(m_customColours.size()); ++i) {
        const QColor entry(custom[i]);
        if (entry.isValid())
            m_customColours[size_t(i)] = entry.rgb();
    }
    settings.endGroup();
}

void ConnectDialog::writeSettings(QSettings& settings) const
{
    settings.beginGroup(SETTINGS_GROUP);
    settings.setValue(HOST_KEY, m_host);
    settings.setValue(PORT_KEY, m_port);
    settings.setValue(HANDLE_KEY, m_handle);
    settings.setValue(TLS_KEY, m_usesTls);
    settings.setValue(COLOUR_KEY, m_colour.name());
    QStringList custom;
    for (QRgb entry : m_customColours)
        custom.append(QColor::fromRgb(entry).name());
    settings.setValue(CUSTOM_COLOURS_KEY, custom);
    settings.endGroup();
}

// Every showing starts from the values; the focus goes to the host field.
void ConnectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    loadFields();
    m_okButton->setEnabled(!m_hostEdit->text().isEmpty() && !m_handleEdit->text().isEmpty());
    m_hostEdit->setFocus(Qt::TabFocusReason);
    m_hostEdit->selectAll();
}

void ConnectDialog::loadFields()
{
    const QScopedValueRollback<bool> lockout(m_exchanging, true);
    m_swatch->setColor(m_colour);
    // The byte limit is for what the user puts in: a handle given longer by the program is
    // shown whole, and OK refuses it.
    m_handleEdit->setMaxBytes(0);
    m_handleEdit->setText(m_handle);
    m_handleEdit->setMaxBytes(HANDLE_MAX_BYTES);
    m_hostEdit->setText(m_host);
    m_portEdit->setText(QString::number(m_port));
    m_tlsBox->setChecked(m_usesTls);
}

// Each value is stored as soon as its field is read, so the values before a failing check keep
// what their fields held.
bool ConnectDialog::saveFields()
{
    const QScopedValueRollback<bool> lockout(m_exchanging, true);

    m_handle = m_handleEdit->text();
    if (Cp932::byteLength(m_handle) > HANDLE_MAX_BYTES)
        return refuse(m_handleEdit, QStringLiteral("%1 文字以内で入力してください。").arg(HANDLE_MAX_BYTES));

    m_host = m_hostEdit->text();

    if (!readInteger(m_portEdit->text(), &m_port))
        return refuse(m_portEdit, QStringLiteral("整数を入力してください。"));
    if (m_port < PORT_MIN || m_port > PORT_MAX)
        return refuse(m_portEdit, QStringLiteral("%1 から %2 までの整数を入力してください。").arg(PORT_MIN).arg(PORT_MAX));
    return true;
}

bool ConnectDialog::refuse(SingleLineEdit* field, const QString& warning)
{
    showMessageBox(this, QMessageBox::Warning, Program::name(), warning);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return false;
}

void ConnectDialog::onOkClicked()
{
    if (saveFields())
        accept();
}

// Runs every check, not only the edited field's: a bad port warns at each change of the host
// or the handle.
void ConnectDialog::onHostOrHandleChanged()
{
    if (m_exchanging)
        return;
    saveFields();
    m_okButton->setEnabled(!m_host.isEmpty() && !m_handle.isEmpty());
}

void ConnectDialog::showKeptHandle(const QString& handle)
{
    const QString kept = keptHandleName(handle);
    QString note;
    if (kept.isEmpty() && !handle.isEmpty()) {
        note = QStringLiteral("空白だけの名前ではログインできません");
    } else if (kept != handle) {
        note = QStringLiteral("サーバーでの名前は「%1」になります。").arg(kept);
        if (!Cp932::unmappableCharacters(handle).isEmpty())
            note += QStringLiteral("シフト JIS にない文字は「?」に変わります。");
        if (kept != Cp932::toUnicode(Cp932::fromUnicode(handle)))
            note += QStringLiteral("名前は先頭の %1 バイトまで (空白があればその前まで) です。").arg(HANDLE_NAME_WIDTH);
    }
    m_handleNote->setToolTip(note);
    m_handleNote->setVisible(!note.isEmpty());
    m_handleEdit->setToolTip(note);
    m_handleEdit->setAccessibleDescription(note);
}

void ConnectDialog::chooseColour()
{
    for (int i = 0; i < int(m_customColours.size()); ++i)
        QColorDialog::setCustomColor(i, m_customColours[size_t(i)]);

    // Qt marks the current colour's cell in its grids whenever it has one, and its public API
    // gives no way to show a colour unmarked; so black, too, opens as the current colour with
    // its cell marked, where a dialog without a preselection would show black unmarked.
    QColorDialog colours(m_colour, this);
    colours.setOption(QColorDialog::DontUseNativeDialog);
    // Where the platform offered its own dialog, Qt's widgets are made only by the option above.
    colours.setCurrentColor(m_colour);
    colours.setWindowFlags(DIALOG_FRAME);
    const int result = colours.exec();

    for (int i = 0; i < int(m_customColours.size()); ++i)
        m_customColours[size_t(i)] = QColorDialog::customColor(i).rgb();
    if (result != QDialog::Accepted)
        return;
    m_colour = colours.selectedColor();
    m_swatch->setColor(m_colour);
}
