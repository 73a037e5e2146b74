// One row of the I2C tool: controller, device address, register and byte
// count of one read, with the bytes of the last read beside them.
#ifndef VORNGUI_I2CPATH_H
#define VORNGUI_I2CPATH_H

#include <QWidget>

class QLabel;
class QSpinBox;
class QToolButton;

class I2CPath : public QWidget {
    Q_OBJECT

public:
    explicit I2CPath(QWidget* parent = nullptr);

    void setId(int id);
    QString idText() const;
    int iController() const;
    void setController(int controller);
    int address() const;
    void setAddress(int address);
    int reg() const;
    void setReg(int reg);
    // Values outside 0 to 99 are clamped, so length() may differ from what was passed.
    int length() const;
    void setLength(int length);
    void setReadout(const QString& text);
    QString readout() const;

signals:
    // Carries the row itself, so one receiver can serve many rows. With a direct connection it
    // runs inside the button's click, so the row should not be destroyed before that returns.
    void delete_requested(I2CPath*);

private slots:
    // The middle part of each slot name must equal an object name set in the constructor, the
    // three d's of spinBoxAdddress included; after a one-sided rename the slot is no longer
    // called.
    void on_toolButton_clicked();
    void on_labelController_customContextMenuRequested(const QPoint& pos);
    void on_labelAddress_customContextMenuRequested(const QPoint& pos);
    void on_labelLength_customContextMenuRequested(const QPoint& pos);
    void on_spinBoxController_customContextMenuRequested(const QPoint& pos);
    void on_spinBoxAdddress_customContextMenuRequested(const QPoint& pos);
    void on_spinBoxLength_customContextMenuRequested(const QPoint& pos);
    void on_I2CPath_customContextMenuRequested(const QPoint& pos);

private:
    // The row is the Qt parent of these widgets and deletes them with itself.
    QLabel* labelId;
    QSpinBox* spinBoxController;
    QSpinBox* spinBoxAdddress;
    QSpinBox* spinBoxReg;
    QSpinBox* spinBoxLength;
    QToolButton* toolButton;
    QLabel* labelReadout;
};

#endif
