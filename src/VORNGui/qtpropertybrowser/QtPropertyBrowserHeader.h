// A horizontal header with a "Persist" check box over the third section. The
// library offers it; the tree browser keeps the standard header.
#ifndef VORNGUI_QTPROPERTYBROWSERHEADER_H
#define VORNGUI_QTPROPERTYBROWSERHEADER_H

#include <QHeaderView>

class QCheckBox;

class QtPropertyBrowserHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit QtPropertyBrowserHeader(QWidget* parent = nullptr);

    void lazyCreateBox();
    void FixBoxPosition();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private Q_SLOTS:
    void handleSectionResized(int logicalIndex);
    void handleSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);

private:
    QCheckBox* m_box = nullptr;
};

#endif
