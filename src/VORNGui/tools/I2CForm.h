// The I2C tab of the advanced device dialog: a list of I2C reads (controller,
// device address, register, byte count). "Read all" performs every row's
// read through the transport, shows the bytes and keeps the rows in the
// setting "AdvancedGui.I2C.Reads", from which the next tab rebuilds them.
#ifndef VORNGUI_I2CFORM_H
#define VORNGUI_I2CFORM_H

#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <functional>

class I2CPath;
class QListWidget;
class QMenu;
class QPushButton;

class I2CForm : public QWidget {
    Q_OBJECT

public:
    // Never deleted through this interface: the GUI program owns it.
    class I2CTransport {
    protected:
        ~I2CTransport() = default;

    public:
        virtual QByteArray ReadI2C(int controller, int address, unsigned char reg, unsigned short length) = 0;
    };

    explicit I2CForm(QWidget* parent = nullptr);

    I2CTransport* transport = nullptr;
    // Runs the row list's context menu at a global position (tests replace it).
    std::function<void(QMenu&, const QPoint&)> runMenu;

    QListWidget* listWidget() const { return m_listWidget; }
    I2CPath* row(int index) const;

    // Not slots: their names would read as object names to the connection by
    // name. The first is connected by address; the second does nothing (the
    // tab has no write button).
    void on_delete_requested(I2CPath* row);
    void on_pushButtonWrite_clicked();

public slots:
    void AddI2CPath(int32_t iController = 0, int32_t address = 0, int32_t reg = 0, int32_t num = 0);
    void RemoveI2CPath();
    void on_pushButtonAdd_clicked();
    void on_pushButtonRead_clicked();
    void on_listWidget_customContextMenuRequested(const QPoint& pos);

private:
    QListWidget* m_listWidget;
    QPushButton* pushButtonAdd;
    QPushButton* pushButtonRead;
};

#endif
