#pragma once
// The serial port's settings dialog: port, baud rate, data bits, stop bits,
// parity and flow control.  It takes and returns a plain settings struct;
// nothing of it reaches the code that uses the port.
#include "platform/ComPort.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

namespace platform {

class ComPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit ComPortDialog(const ComSettings& settings, QWidget* parent = nullptr);
    // The settings as chosen; what the dialog does not show is kept.
    ComSettings Settings() const;

private:
    ComSettings initial_;
    QComboBox* port_;
    QComboBox* baud_;
    QSpinBox* customBaud_;
    QComboBox* dataBits_;
    QComboBox* stopBits_;
    QComboBox* parity_;
    QComboBox* flow_;
};

// Shows the dialog for the port; settings confirmed with OK take effect on
// the port at once (an open port is reconfigured, or reopened on a new
// name), Cancel changes nothing.  True when confirmed.  A failure to apply
// the settings raises the port's error.
bool ShowComPortDialog(TComPort& port, QWidget* parent = nullptr);

} // namespace platform
