// The parameter form's search line, bookmarks, visibility row and
// documentation section (the tree itself is VORNParametersBaseForm.cpp).
#include "VORNParametersFormTools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "CollapsibleSection.h"
#include "GuiSettings.h"
#include "QtBrowserItem.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantPropertyManager.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VORNOptionsPopup.h"
#include "ui_VORNParametersBaseForm.h"

// These tools are part of the parameter form: their records and system
// messages go through the form's logger, so "LogLevel.VORNParametersBaseForm"
// sets their level as it does the tree's.
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VORNParametersBaseForm", VNLOG_LEVEL_INHERIT);

namespace {

// Loading and saving both append this to the settings path after a dot, so the two must go on
// sharing it. A changed value leaves already stored lists unread.
const char formBookmarkSetting[] = "BookmarkedProperties";

// The text also serves as the identity of a menu entry: Bookmark and on_inserted find an existing
// action by comparing its text with this result. A property named Gain with the display name
// Analog Gain gives "Gain (Analog Gain)".
QString formBookmarkText(QtProperty* property) {
    return property->propertyName() + QStringLiteral(" (") + property->displayName() + QLatin1Char(')');
}

// The picture as the style draws it disabled, used as the normal icon.
QIcon formGreyIcon(const QString& path) {
    QStyleOption option;
    const QPixmap pixmap(path);
    return QIcon(QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option));
}

}  // namespace

// Escape empties the line but is not consumed here: the event still goes to the base filter, whose
// false result lets the line edit handle the key as well. The cast makes other kinds of watched
// object pass through untouched.
bool MyLineEditSearchEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        if (auto* line = qobject_cast<QLineEdit*>(watched)) line->setText(QString());
    return QObject::eventFilter(watched, event);
}

// Has to run before any bookmark is added or any tree item is inserted, because it fills the fixed
// head of bookmarkMenu that the other methods skip by index.
void VORNParametersBaseForm::SetUpSearchTools() {
    VORNParametersFormTools& t = *m_pTools;
    // The default blocks in exec until the menu closes. A replacement has to be assigned after
    // this point, or it is overwritten here.
    runMenu = [](QMenu& menu, const QPoint& at) { menu.exec(at); };
    ui->m_pLineEditSearch->installEventFilter(new MyLineEditSearchEventFilter(ui->m_pLineEditSearch));
    QAction* bookmarks = ui->m_pLineEditSearch->addAction(formGreyIcon(QStringLiteral(":/utils/images/bookmark.png")),
                                                          QLineEdit::LeadingPosition);
    connect(bookmarks, &QAction::triggered, this, &VORNParametersBaseForm::onBookmarksTriggered);
    QAction* options = ui->m_pLineEditSearch->addAction(formGreyIcon(QStringLiteral(":/utils/images/magnifier.png")),
                                                        QLineEdit::LeadingPosition);
    connect(options, &QAction::triggered, this, &VORNParametersBaseForm::onSearchOptionsTriggered);

    t.startsWith = new QAction(QStringLiteral("Starts with"), this);
    t.caseSensitive = new QAction(QStringLiteral("Case Sensitive"), this);
    t.wholeWords = new QAction(QStringLiteral("Whole Words Only"), this);
    for (QAction* a : {t.startsWith, t.caseSensitive, t.wholeWords}) a->setCheckable(true);
    // The toggled signal also fires when code changes the check state, so the filter bits follow
    // the actions however they are switched.
    connect(t.startsWith, &QAction::toggled, this, &VORNParametersBaseForm::setStartsWith);
    connect(t.caseSensitive, &QAction::toggled, this, &VORNParametersBaseForm::setCaseSensitive);
    connect(t.wholeWords, &QAction::toggled, this, &VORNParametersBaseForm::setWholeWord);

    auto* toggle = new QAction(QStringLiteral("Toggle Bookmark for current parameter"), this);
    connect(toggle, &QAction::triggered, this, &VORNParametersBaseForm::onBookmarkThisParameterTriggered);
    auto* removeAll = new QAction(QStringLiteral("Remove all Bookmarks"), this);
    connect(removeAll, &QAction::triggered, this, &VORNParametersBaseForm::onRemoveAllBookmarksTriggered);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // The order and number of these entries are fixed: bookmarks start at index 3, and the loops
    // in Bookmark, on_inserted and the removal of all bookmarks depend on it. Another fixed entry
    // means changing each of those indices.
    t.bookmarkMenu = {toggle, removeAll, separator};
}

// Builds the match flags afresh from the stored option bits and applies them to the stored text,
// so a changed option filters again at once without the user typing.
void VORNParametersBaseForm::ApplyFilter() {
    Qt::MatchFlags flags = Qt::MatchContains;
    // Contains and starts-with are alternative match types, so this assigns instead of adding a
    // bit. It must stay ahead of the case-sensitive line, which adds a separate bit that a later
    // assignment would wipe out. With both options on, the result is MatchStartsWith |
    // MatchCaseSensitive.
    if (m_pTools->searchFlags & VORNParametersFormTools::StartsWith) flags = Qt::MatchStartsWith;
    if (m_pTools->searchFlags & VORNParametersFormTools::CaseSensitive) flags |= Qt::MatchCaseSensitive;
    ui->m_pPropertyBrowser->setFilterEx(m_pTools->searchText, flags, QtTreePropertyBrowser::ColumnFlags(1));
}

void VORNParametersBaseForm::on_m_pLineEditSearch_textEdited(const QString& text) {
    // Kept so that the option setters can repeat the search with the same text.
    m_pTools->searchText = text;
    ApplyFilter();
}

void VORNParametersBaseForm::setStartsWith(bool on) {
    // Sets or clears one bit and leaves the others alone: with flags at 2, switching on gives 3
    // and switching off again gives 2. The literal has to agree with the StartsWith constant that
    // ApplyFilter tests.
    m_pTools->searchFlags = on ? (m_pTools->searchFlags | 1) : (m_pTools->searchFlags & ~1);
    ApplyFilter();
}

void VORNParametersBaseForm::setCaseSensitive(bool on) {
    m_pTools->searchFlags = on ? (m_pTools->searchFlags | 2) : (m_pTools->searchFlags & ~2);
    ApplyFilter();
}

void VORNParametersBaseForm::setWholeWord(bool on) {
    m_pTools->searchFlags = on ? (m_pTools->searchFlags | 4) : (m_pTools->searchFlags & ~4);
    ApplyFilter();
}

void VORNParametersBaseForm::onSearchOptionsTriggered() {
    auto* popup = new VORNOptionsPopup(ui->m_pLineEditSearch, {m_pTools->startsWith, m_pTools->caseSensitive});
    popup->show();
}

void VORNParametersBaseForm::onBookmarksTriggered() {
    // The menu lives on the stack and does not own the actions added to it; they belong to the
    // form and outlast it. A runMenu replacement must therefore be done with the menu when it
    // returns.
    QMenu menu(this);
    menu.addActions(m_pTools->bookmarkMenu);
    runMenu(menu, ui->m_pLineEditSearch->mapToGlobal(QPoint(0, ui->m_pLineEditSearch->sizeHint().height())));
}

QList<QAction*> VORNParametersBaseForm::bookmarkActions() const { return m_pTools->bookmarkMenu; }

QStringList VORNParametersBaseForm::bookmarkedProperties() const { return m_pTools->bookmarked; }

// Call this before the tree is built: it loads names only, and on_inserted turns them into menu
// actions as the matching items appear. An empty path is stored too, which keeps the current list
// and turns saving off.
void VORNParametersBaseForm::SetSettingsPath(const QString& path) {
    m_pTools->settingsPath = path;
    if (path.isEmpty()) return;
    m_pTools->bookmarked = InitSetting<QStringList>(
        SettingUser, path + QLatin1Char('.') + QLatin1String(formBookmarkSetting), QStringList());
}

void VORNParametersBaseForm::SaveBookmarkedProperties() {
    if (m_pTools->settingsPath.isEmpty()) return;
    SaveSetting<QStringList>(SettingUser,
                             m_pTools->settingsPath + QLatin1Char('.') + QLatin1String(formBookmarkSetting),
                             m_pTools->bookmarked);
}

// The bookmark's action goes to its feature by name, so that it never
// reaches an item of a tree built before; a feature no longer shown makes it
// do nothing.
QAction* VORNParametersBaseForm::BookmarkAction(QtProperty* property) {
    auto* action = new QAction(formBookmarkText(property), this);
    const QString name = property->propertyName();
    connect(action, &QAction::triggered, this, [this, name]() {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "operator()", Poco::Message::PRIO_INFORMATION).stream
            << "Bookmark called: " << name.toHtmlEscaped();
        QtProperty* target = m_pVariantManager->getProperty(name);
        const QList<QtBrowserItem*> items = ui->m_pPropertyBrowser->items(target);
        // A property can be shown by several browser items; the first one becomes current.
        if (!items.isEmpty()) ui->m_pPropertyBrowser->setCurrentItem(items.first());
    });
    return action;
}

// Works as a toggle: an entry with the same text is taken out of the menu and the stored list,
// otherwise one is added. The quiet flag suppresses only the messages; the list is saved either
// way.
void VORNParametersBaseForm::Bookmark(QtBrowserItem* item, bool quiet) {
    if (!item || !item->property()) return;
    QtProperty* property = item->property();
    const QString text = formBookmarkText(property);
    VORNParametersFormTools& t = *m_pTools;
    for (int i = 3; i < t.bookmarkMenu.size(); ++i) {
        if (t.bookmarkMenu[i]->text() != text) continue;
        // Removal shifts the later indices, which is harmless only because the method returns
        // before the loop goes on.
        t.bookmarkMenu.removeAt(i);
        t.bookmarked.removeAll(property->propertyName());
        if (!quiet)
            SystemMessageInstance(VNLOG_FILE_LOGGER, "Bookmark", Poco::Message::PRIO_INFORMATION).stream
                << "Bookmark removed: " << text.toHtmlEscaped();
        SaveBookmarkedProperties();
        return;
    }
    t.bookmarkMenu.append(BookmarkAction(property));
    // The name can already be in the list without a menu action, for instance when it was loaded
    // after the item was inserted. Then only the action is added and there is nothing new to save.
    if (!t.bookmarked.contains(property->propertyName())) {
        t.bookmarked.append(property->propertyName());
        SaveBookmarkedProperties();
    }
    if (!quiet)
        SystemMessageInstance(VNLOG_FILE_LOGGER, "Bookmark", Poco::Message::PRIO_INFORMATION).stream
            << "Bookmarked: " << text.toHtmlEscaped();
}

void VORNParametersBaseForm::onBookmarkThisParameterTriggered(bool) {
    Bookmark(ui->m_pPropertyBrowser->currentItem(), false);
}

void VORNParametersBaseForm::onRemoveAllBookmarksTriggered(bool) {
    VORNParametersFormTools& t = *m_pTools;
    while (t.bookmarkMenu.size() > 3) t.bookmarkMenu.removeLast();
    t.bookmarked.clear();
    SystemMessageInstance(VNLOG_FILE_LOGGER, "onRemoveAllBookmarksTriggered", Poco::Message::PRIO_INFORMATION).stream
        << "All Bookmarks removed";
    // Saving the empty list keeps the removed bookmarks from coming back at the next load.
    SaveBookmarkedProperties();
}

// Gives loaded bookmarks their menu actions while the tree is being built. After a rebuild the
// existing action is kept, so the same feature does not appear twice in the menu.
void VORNParametersBaseForm::on_inserted(QtBrowserItem* item) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[873]: %p", static_cast<void*>(item));
    if (!item || !item->property()) return;
    QtProperty* property = item->property();
    if (!m_pTools->bookmarked.contains(property->propertyName())) return;
    const QString text = formBookmarkText(property);
    for (int i = 3; i < m_pTools->bookmarkMenu.size(); ++i)
        if (m_pTools->bookmarkMenu[i]->text() == text) return;  // finds the new item by name when triggered
    m_pTools->bookmarkMenu.append(BookmarkAction(property));
}

// Call once per form, since each call creates a new slider and a further set of labels.
void VORNParametersBaseForm::SetVisibilities(const std::vector<VORNParametersBaseForm::Visibility>& levels) {
    VORNParametersFormTools& t = *m_pTools;
    t.visibilities = levels;
    const int n = static_cast<int>(levels.size());
    t.visibilitySlider = new QSlider(Qt::Horizontal, this);
    t.visibilitySlider->setStyleSheet(
        QStringLiteral("QSlider::handle:horizontal{") +
        QStringLiteral("image : url(:/toolbar/buttons/16x16/slider-left-right-handle.png); ") +
        QStringLiteral("width: 16px; ") + QStringLiteral("margin-top: -10px; ") +
        QStringLiteral("margin-bottom: -10px; ") + QStringLiteral("} "));
    // One slider position per level: four levels give 0 to 3. An empty list gives 0 to 0 instead
    // of a negative maximum.
    t.visibilitySlider->setRange(0, std::max(0, n - 1));
    t.visibilitySlider->setSingleStep(1);
    // Each level takes two grid columns, so four levels make the slider span eight. The lower
    // bound of one level keeps the span valid for an empty list.
    ui->gridLayoutVisibility->addWidget(t.visibilitySlider, 0, 0, 1, 2 * std::max(1, n));
    for (int i = 0; i < n; ++i) {
        auto* label = new CustomLabel(levels[i].text, this);
        label->setToolTip(QStringLiteral("<img src=':/toolbar/images/side1.png'>"));
        // The outer labels sit flush with the slider's ends and the inner ones are centred. The
        // last position is tested first, so a single label is aligned right.
        Qt::Alignment alignment = Qt::AlignHCenter;
        if (i == n - 1)
            alignment = Qt::AlignRight;
        else if (i == 0)
            alignment = Qt::AlignLeft;
        // Label i covers columns 2i and 2i + 1; the third label, i = 2, lies in columns 4 and 5
        // under the slider.
        ui->gridLayoutVisibility->addWidget(label, 1, 2 * i, 1, 2, alignment);
        t.visibilityLabels.append(label);
    }
}

QTextEdit* VORNParametersBaseForm::codeSampleView() const { return ui->m_pTextEditCodeSample; }

void VORNParametersBaseForm::ClearCodeSample() { ui->m_pTextEditCodeSample->setHtml(m_pTools->emptyDocumentation); }

void VORNParametersBaseForm::DrawCodeSample(QtVariantProperty* property) {
    if (!property || property->propertyType() == QtVariantPropertyManager::groupTypeId()) {
        // Forgetting the property makes a later selection of the same feature draw again instead
        // of hitting the shortcut below.
        m_pDocumentedProperty = nullptr;
        ClearCodeSample();
        return;
    }
    // Avoids asking the delegate again for text that is already on display. UpdateDocSection
    // resets the pointer first to get past this check.
    if (property == m_pDocumentedProperty) return;
    m_pDocumentedProperty = property;
    QString text = m_pDelegate->ConstructDocumentationText(property);
    // HTML treats a line feed as plain white space, so the breaks have to become tags before
    // setHtml.
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    ui->m_pTextEditCodeSample->setHtml(text);
}

void VORNParametersBaseForm::on_UpdateCodeSample(QtVariantProperty* property) { DrawCodeSample(property); }

void VORNParametersBaseForm::on_currentItemChanged(QtBrowserItem* item) {
    if (!item) {
        DrawCodeSample(nullptr);
        return;
    }
    // An item without a property leaves the displayed documentation as it is, unlike a null item,
    // which clears it.
    if (!item->property()) return;
    DrawCodeSample(m_pVariantManager->variantProperty(item->property()));
}

void VORNParametersBaseForm::UpdateDocSection(QtVariantProperty* property) {
    // Without this reset DrawCodeSample would take the property as already shown and keep the old
    // text.
    m_pDocumentedProperty = nullptr;
    emit UpdateCodeSample(property);
}

// The document's height depends on its text and on the width it is laid out in, so the result
// holds only until either changes.
void VORNParametersBaseForm::RecalculateCodeSampleHeight() {
    QTextEdit* view = ui->m_pTextEditCodeSample;
    view->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Leaves room below the text for a horizontal scroll bar plus 5 pixels. A document 120.4 high
    // with a 16 pixel scroll bar gives 120 + 16 + 5 = 141.
    view->setMinimumHeight(static_cast<int>(std::lround(view->document()->size().height())) +
                           QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 5);
    view->updateGeometry();
}

void VORNParametersBaseForm::SetuplCollapsibleCodeSamples() {
    VORNParametersFormTools& t = *m_pTools;
    t.copyButton = new QToolButton(this);
    t.copyButton->setStyleSheet(QStringLiteral("QToolButton {border: none;}"));
    t.copyButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    t.copyButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy"),
                                           QIcon(QStringLiteral(":/toolbar/buttons/16x16/page_white_copy.png"))));
    t.copyButton->setToolTip(QStringLiteral("Copy sample"));
    t.copyButton->hide();
    connect(t.copyButton, &QToolButton::clicked, this, [this]() {
        auto* mime = new QMimeData;
        // Both forms are offered, so a rich text target can take the formatting and a plain editor
        // gets the bare text.
        mime->setHtml(ui->m_pTextEditCodeSample->document()->toHtml());
        mime->setText(ui->m_pTextEditCodeSample->document()->toPlainText());
        // The clipboard takes ownership of the data, so it must not be deleted here.
        QApplication::clipboard()->setMimeData(mime);
        SystemMessageInstance(VNLOG_FILE_LOGGER, "operator()", Poco::Message::PRIO_INFORMATION).stream
            << "Code sample copied to clipboard";
    });
    t.codeSection = new CollapsibleSection(QStringLiteral("Code samples"), 300, {t.copyButton}, this);
    ui->verticalLayout->addWidget(t.codeSection);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    // Moves the existing text view into the section. The ui pointer stays valid, so drawing and
    // clearing the documentation work as before.
    content->addWidget(ui->m_pTextEditCodeSample);
    t.codeSection->setContentLayout(*content);
}
