/*
 * Holds the dialog's values in file-level variables, so a setter on one instance changes what the
 * getters of every instance return, and the values outlive the dialog.
 */
#include "connectdialog.h"

// Placeholder until the dialog is written: values only, an empty window.

namespace {
// Until a setter runs, host() and handle() return null strings.
QString g_host, g_handle;
int g_port = 0;
QColor g_colour(Qt::black);
}  // namespace

ConnectDialog::ConnectDialog(QWidget* parent) : QDialog(parent) {}

QString ConnectDialog::host() const { return g_host; }
void ConnectDialog::setHost(const QString& host) { g_host = host; }
int ConnectDialog::port() const { return g_port; }
void ConnectDialog::setPort(int port) { g_port = port; }
QString ConnectDialog::handle() const { return g_handle; }
void ConnectDialog::setHandle(const QString& handle) { g_handle = handle; }
QColor ConnectDialog::colour() const { return g_colour; }
void ConnectDialog::setColour(const QColor& colour) { g_colour = colour; }
