// One row of the address-ranges tool: a filtered range of a BAR (a channel
// on a camera), start, length and inclusive end kept consistent, and the
// number of warnings the device gives before it blocks.
#ifndef VORNGUI_ADDRESSRANGEWIDGET_H
#define VORNGUI_ADDRESSRANGEWIDGET_H

#include <QWidget>

class QLongLongSpinBox;
class QSpinBox;
class QToolButton;

class AddressRangeWidget : public QWidget {
    Q_OBJECT

public:
    explicit AddressRangeWidget(QWidget* parent = nullptr);

    int iChannel() const;
    void setChannel(int channel);
    long Start() const;
    void setStart(long start);
    long Length() const;
    long End() const;
    void setEnd(long end);
    int Warns() const;
    void setWarns(int warns);

signals:
    void delete_requested(AddressRangeWidget*);

private slots:
    void on_toolButton_clicked();
    void on_spinBoxStart_valueChanged(qlonglong value);
    void on_spinBoxLength_valueChanged(qlonglong value);
    void on_spinBoxEnd_valueChanged(qlonglong value);

private:
    QSpinBox* spinBoxChannel;
    QLongLongSpinBox* spinBoxStart;
    QLongLongSpinBox* spinBoxLength;
    QLongLongSpinBox* spinBoxEnd;
    QSpinBox* spinBoxWarns;
    QToolButton* toolButton;
};

#endif
