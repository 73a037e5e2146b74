/*
 * Places a check box over logical section 2 of a horizontal header and reserves room for it in
 * that section's size hint. The box is created on first placement and placed again when the header
 * is shown or resized, or when section 2 itself is resized or moved. The section is tested by
 * logical index, which stays the same when the user reorders columns.
 */
#include "QtPropertyBrowserHeader.h"

#include <QCheckBox>
#include <QStyleOptionHeader>

QtPropertyBrowserHeader::QtPropertyBrowserHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    connect(this, &QHeaderView::sectionResized, this,
            [this](int logicalIndex, int, int) { handleSectionResized(logicalIndex); });
    connect(this, &QHeaderView::sectionMoved, this, &QtPropertyBrowserHeader::handleSectionMoved);
}

void QtPropertyBrowserHeader::lazyCreateBox() {
    // The header is the box's parent, so Qt deletes the box with it.
    if (!m_box) m_box = new QCheckBox(QStringLiteral("Persist"), this);
}

void QtPropertyBrowserHeader::FixBoxPosition() {
    lazyCreateBox();
    // The position is in viewport coordinates, so it already accounts for horizontal scrolling.
    const int left = sectionViewportPosition(2) + style()->pixelMetric(QStyle::PM_HeaderMargin) +
                     style()->pixelMetric(QStyle::PM_HeaderGripMargin);
    m_box->setGeometry(left, 0, sectionSize(2) - 2, height());
}

void QtPropertyBrowserHeader::handleSectionResized(int logicalIndex) {
    if (logicalIndex == 2) FixBoxPosition();
}

void QtPropertyBrowserHeader::handleSectionMoved(int logicalIndex, int, int) {
    if (logicalIndex == 2) FixBoxPosition();
}

void QtPropertyBrowserHeader::showEvent(QShowEvent* event) {
    FixBoxPosition();
    QHeaderView::showEvent(event);
}

void QtPropertyBrowserHeader::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so the box is placed from the updated layout.
    QHeaderView::resizeEvent(event);
    FixBoxPosition();
}

QSize QtPropertyBrowserHeader::sectionSizeFromContents(int logicalIndex) const {
    if (logicalIndex != 2) return QHeaderView::sectionSizeFromContents(logicalIndex);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    // Without a model, or without a font from it, the header's own font is measured.
    const QVariant var = model() ? model()->headerData(logicalIndex, orientation(), Qt::FontRole) : QVariant();
    QFont fnt = var.canConvert<QFont>() ? qvariant_cast<QFont>(var) : font();
    // Measured in bold, so the text still fits when the style draws it bold.
    fnt.setBold(true);
    opt.fontMetrics = QFontMetrics(fnt);
    opt.text = QStringLiteral("Persist");
    const QVariant deco = model() ? model()->headerData(logicalIndex, orientation(), Qt::DecorationRole) : QVariant();
    opt.icon = qvariant_cast<QIcon>(deco);
    // The decoration may be a pixmap rather than an icon, so a null icon gets a second try.
    if (opt.icon.isNull()) opt.icon = qvariant_cast<QPixmap>(deco);
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    size.rwidth() += style()->pixelMetric(QStyle::PM_HeaderMargin) + style()->pixelMetric(QStyle::PM_HeaderGripMargin) +
                     style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    // Makes room for a square sort arrow: a horizontal 80 x 20 section with margin 4 grows to 104
    // x 20.
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
        if (orientation() == Qt::Horizontal)
            size.rwidth() += size.height() + margin;
        else
            size.rheight() += size.width() + margin;
    }
    return size;
}
