// The modal dialog "接続": host, port, handle name and text colour for a connection, and whether
// it runs inside TLS ("暗号化 (TLS)"). It collects and checks; it talks to no network. The chat
// session keeps one for its whole life, so the values confirmed (or typed before a cancel) are
// offered again at the next showing.
#pragma once

#include "protocol.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <array>

class ColorSwatch;
class QAction;
class QCheckBox;
class QPushButton;
class QSettings;
class SingleLineEdit;

class ConnectDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int HANDLE_MAX_BYTES = 50;  // code page 932 bytes
    static constexpr int PORT_MIN = 0;
    static constexpr int PORT_MAX = 65535;

    explicit ConnectDialog(QWidget* parent = nullptr);

    // The values: what the fields showed when they were last taken in (OK, or an edit of the host
    // or handle field), or what the program set. exec() fills the fields from them.
    QString host() const;
    void setHost(const QString& host);
    int port() const;
    void setPort(int port);
    QString handle() const;
    void setHandle(const QString& handle);
    QColor colour() const;
    void setColour(const QColor& colour);
    bool usesTls() const;

    // What is kept between runs: host and port, handle name, colour, the colour dialog's custom
    // colours and whether TLS is used. Values not in the settings stay as they are (a first run
    // starts empty, on the default port, black, with white custom colours).
    void readSettings(QSettings& settings);
    void writeSettings(QSettings& settings) const;

private:
    void createControls();
    void showEvent(QShowEvent* event) override;

    // Fields from values, and values from fields with every check; the order of the checks
    // decides which fault the user meets first.
    void loadFields();
    bool saveFields();
    bool refuse(SingleLineEdit* field, const QString& warning);

    void onOkClicked();
    void onHostOrHandleChanged();
    // Tells in the handle field (a warning sign at its end, with a tool tip) what the server will
    // make of the name, when it is not the name as typed.
    void showKeptHandle(const QString& handle);
    void chooseColour();

    QString m_host;
    int m_port = DEFAULT_PORT;
    QString m_handle;
    QColor m_colour = Qt::black;
    bool m_usesTls = false;
    // The colour dialog's custom colours, as many as it shows: white at first, kept while the
    // dialog lives (the whole run), whatever Qt's own store holds.
    std::array<QRgb, 16> m_customColours;

    // Set while fields and values are exchanged, so that the field changes this makes are not
    // taken for the user's edits and one check never starts inside another's warning box.
    bool m_exchanging = false;

    SingleLineEdit* m_hostEdit = nullptr;
    SingleLineEdit* m_portEdit = nullptr;
    SingleLineEdit* m_handleEdit = nullptr;
    QPushButton* m_colourButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    ColorSwatch* m_swatch = nullptr;
    QCheckBox* m_tlsBox = nullptr;
    QAction* m_handleNote = nullptr;
};
