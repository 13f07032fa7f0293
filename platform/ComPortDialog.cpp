/*
 * A modal settings dialog built from a ComSettings: each setting gets a combo box whose item index
 * equals the enum value, plus an editable port name and a spin box for the custom rate. Settings()
 * reads the controls back onto a copy of the settings passed in, so fields the dialog does not
 * show, such as Dtr and Rts, survive. ShowComPortDialog runs the dialog and hands the result to
 * TComPort::SetSettings only on OK.
 */
#include "platform/ComPortDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <iterator>

namespace platform {

namespace {

// Item i is texts[i], so the current index is the enum's value both ways; the box's parent owns
// it.
template <std::size_t N>
QComboBox* Choices(const char* name, const char* const (&texts)[N], int current, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const char* t : texts) box->addItem(QString::fromLatin1(t));
    box->setCurrentIndex(current);
    return box;
}

} // namespace

ComPortDialog::ComPortDialog(const ComSettings& settings, QWidget* parent)
    : QDialog(parent), initial_(settings) {
    setWindowTitle(QStringLiteral("Setup"));
    setObjectName(QStringLiteral("ComPortDialog"));

    // The ports present, and whatever name is typed (pseudo-terminals are
    // never listed; their full path works).
    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("PortCombo"));
    port_->setEditable(true);
    port_->setInsertPolicy(QComboBox::NoInsert);
    // Lists the ports Qt finds. If the current name is not among them (a pseudo-terminal path, for
    // example), it is inserted first, so findText then selects it and the edit text shows exactly
    // that name.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) port_->addItem(info.portName());
    const QString current = QString::fromLocal8Bit(settings.Port);
    if (port_->findText(current) < 0) port_->insertItem(0, current);
    port_->setCurrentIndex(port_->findText(current));
    port_->setEditText(current);

    baud_ = Choices("BaudRateCombo", kBaudRateTexts, int(settings.Baud), this);
    customBaud_ = new QSpinBox(this);
    customBaud_->setObjectName(QStringLiteral("CustomBaudRateEdit"));
    // The range starts at 1, so a custom rate taken from the dialog is always positive; a stored
    // value of zero or less shows as 9600.
    customBaud_->setRange(1, INT_MAX);
    customBaud_->setValue(settings.CustomBaudRate > 0 ? settings.CustomBaudRate : 9600);
    // The spin box is enabled only while Custom is selected; the direct call sets the initial
    // state.
    auto customOnly = [this] { customBaud_->setEnabled(baud_->currentIndex() == int(BaudRate::Custom)); };
    connect(baud_, &QComboBox::currentIndexChanged, this, customOnly);
    customOnly();

    dataBits_ = Choices("DataBitsCombo", kDataBitsTexts, int(settings.Data), this);
    stopBits_ = Choices("StopBitsCombo", kStopBitsTexts, int(settings.Stop), this);
    parity_ = Choices("ParityCombo", kParityTexts, int(settings.Parity), this);
    flow_ = Choices("FlowControlCombo", kFlowControlTexts, int(settings.Flow), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port"), port_);
    form->addRow(QStringLiteral("Baud rate"), baud_);
    form->addRow(QStringLiteral("Custom baud rate"), customBaud_);
    form->addRow(QStringLiteral("Data bits"), dataBits_);
    form->addRow(QStringLiteral("Stop bits"), stopBits_);
    form->addRow(QStringLiteral("Parity"), parity_);
    form->addRow(QStringLiteral("Flow control"), flow_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

ComSettings ComPortDialog::Settings() const {
    ComSettings s = initial_;
    // Surrounding blanks are trimmed from the typed name before it is stored as a local 8-bit
    // string.
    s.Port = port_->currentText().trimmed().toLocal8Bit().toStdString();
    s.Baud = BaudRate(baud_->currentIndex());
    // Without a Custom rate, the custom value from the initial settings is kept.
    if (s.Baud == BaudRate::Custom) s.CustomBaudRate = customBaud_->value();
    s.Data = DataBits(dataBits_->currentIndex());
    s.Stop = StopBits(stopBits_->currentIndex());
    s.Parity = ParityBits(parity_->currentIndex());
    s.Flow = FlowControl(flow_->currentIndex());
    return s;
}

bool ShowComPortDialog(TComPort& port, QWidget* parent) {
    // The dialog lives on the stack and runs modally; SetSettings may throw, and the error goes on
    // to the caller after the dialog is gone.
    ComPortDialog dialog(port.Settings(), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    port.SetSettings(dialog.Settings());
    return true;
}

} // namespace platform
