// The parameter form: a device's GenICam features as an editable property
// tree. The owner hands it the device's model and, optionally, a delegate,
// and builds the tree:
//     form->SetModel(model);
//     form->SetFormDelegate(&delegate);
//     form->ConstructParametersBrowser();
// The form registers as a listener of the model, which walks its features:
// every category becomes a group, every value feature a typed property under
// its category or selector, every enumeration a list of its entries' display
// names. Values the model reports (reason 3) update the properties; user
// edits come out as valueChanged and are written through the model by
// processPropertyValueChanged. Everything runs on the GUI thread; a report
// from another thread goes through signalNewParameterValue.
#ifndef VORNGUI_FORM_VORNPARAMETERSBASEFORM_H
#define VORNGUI_FORM_VORNPARAMETERSBASEFORM_H

#include <QMutex>
#include <QVariant>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "NodeDescriptor.h"
#include "VORNParametersFormAbstractDelegate.h"

// Carried by queued signals (the GUI program registers it with
// qRegisterMetaType<NodeDescriptor>("NodeDescriptor")).
Q_DECLARE_METATYPE(NodeDescriptor)

class QAction;
class QMenu;
class QTextEdit;
class QtBrowserItem;
class QtProperty;
class VORNParametersFormTools;
class QtVariantProperty;
class QtVariantPropertyManager;
class VORN_ParameterModel;
class VORNParametersBaseForm_Pimpl;
namespace Ui {
class VORNParametersBaseForm;
}

class VORNParametersBaseForm : public QWidget {
    Q_OBJECT
    friend class VORNParametersBaseForm_Pimpl;

public:
    explicit VORNParametersBaseForm(QWidget* parent = nullptr);
    ~VORNParametersBaseForm() override;

    // Stores the model and leaves the previous one; registers nothing and
    // builds nothing.
    void SetModel(VORN_ParameterModel* model);
    // Null selects the embedded default delegate.
    void SetFormDelegate(VORNParametersFormAbstractDelegate* delegate);
    // Throws the tree away and builds it anew from the model's walk.
    void ConstructParametersBrowser();
    // The property of one feature or entry reported by a walk.
    void NewParameter(const NodeDescriptor& descriptor, int depth);
    // Applies a reported value at once, on the calling thread.
    void NewParameterValue(const NodeDescriptor& descriptor);

    // The entry values of an enumeration, index by index of its choices.
    std::vector<long>* InitEnum2ValuesVectorOfProperty(QtVariantProperty* property);
    std::vector<long>* FindEnum2ValuesVectorOfProperty(QtVariantProperty* property);
    // The choice index of an entry value; 0 when unknown.
    int FindEnumValueIndex(QtVariantProperty* property, QVariant value);

    void UpdatePropertyAttributes(const NodeDescriptor& descriptor, QtVariantProperty* property);
    // Writes a reported value into the property: true when the property now
    // holds it; `changed` when that was a change.
    bool UpdateProperty(QtVariantProperty* property, const QVariant& value, const NodeDescriptor& descriptor,
                        bool& changed);
    void DisEnableEnumEntry(const NodeDescriptor& entry);
    // The standard edit path: writes the edit through the model and puts the
    // editor back to the value the device reads back.
    void processPropertyValueChanged(QtProperty* property, const QVariant& value);
    // Empties the tree; the model and the listener registration stay.
    void onDeviceClosed();
    // Shows the delegate's documentation of the property.
    void UpdateDocSection(QtVariantProperty* property);

    void SetLineEditSearchVisible(bool visible);
    void SetCodeSampleVisible(bool visible);
    void SetPushButtonRefreshVisible(bool visible);
    void setButtonRefreshVisibility(bool visible) { SetPushButtonRefreshVisible(visible); }

    // Search, bookmarks, visibility row and documentation around the tree.
    struct Visibility {
        QString text;
        int level;
    };
    // Loads the bookmarks kept under path + ".BookmarkedProperties".
    void SetSettingsPath(const QString& path);
    void SetVisibilities(const std::vector<VORNParametersBaseForm::Visibility>& levels);
    void Bookmark(QtBrowserItem* item, bool quiet);
    // The bookmarks menu: three fixed entries, then one action per bookmark.
    QList<QAction*> bookmarkActions() const;
    QStringList bookmarkedProperties() const;
    // Runs a menu at a global position (tests replace it).
    std::function<void(QMenu&, const QPoint&)> runMenu;
    void DrawCodeSample(QtVariantProperty* property);
    void ClearCodeSample();
    void RecalculateCodeSampleHeight();
    void SetuplCollapsibleCodeSamples();
    QTextEdit* codeSampleView() const;

    QtVariantPropertyManager* propertyManager() const { return m_pVariantManager; }
    class QtTreePropertyBrowser* propertyBrowser() const;

    // Overridable hooks of a derived form; the form itself calls its delegate.
    virtual QString ConstructDocumentationText(QtVariantProperty*) { return QString(); }
    virtual void ParameterValueUpdated(const NodeDescriptor&) {}
    virtual void ConstructParametersBrowserModelSpecific() {}
    virtual void RefreshValues() {}
    virtual void NewParameterModelSpecifics(const NodeDescriptor&, QtVariantProperty*) {}

signals:
    void valueChanged(QtProperty* property, const QVariant& value);
    void signalNewParameterValue(const NodeDescriptor& descriptor);

public slots:
    void on_propertyValueChanged(QtProperty* property, const QVariant& value);
    void on_inserted(QtBrowserItem* item);
    void on_aboutRemoved(QtBrowserItem* item);
    void on_currentItemChanged(QtBrowserItem* item);
    void OnNewParameterValue(const NodeDescriptor& descriptor);
    void on_m_pPushButtonRefresh_clicked();
    void setStartsWith(bool on);
    void setCaseSensitive(bool on);
    void setWholeWord(bool on);
    void on_m_pLineEditSearch_textEdited(const QString& text);
    void onSearchOptionsTriggered();
    void onBookmarksTriggered();
    void onBookmarkThisParameterTriggered(bool checked);
    void onRemoveAllBookmarksTriggered(bool checked);
    void on_UpdateCodeSample(QtVariantProperty* property);

signals:
    // Carries a documentation redraw (UpdateDocSection) to on_UpdateCodeSample.
    void UpdateCodeSample(QtVariantProperty* property);

private:
    QtVariantProperty* propertyNamed(const char* name) const;
    void placeProperty(QtVariantProperty* property, const NodeDescriptor& descriptor);
    void addEnumEntry(const NodeDescriptor& entry);
    void RefreshFromRequest();
    void SetUpSearchTools();
    void ApplyFilter();
    QAction* BookmarkAction(QtProperty* property);
    void SaveBookmarkedProperties();

    Ui::VORNParametersBaseForm* ui;
    VORNParametersBaseForm_Pimpl* m_pPimpl;
    QtVariantPropertyManager* m_pVariantManager;
    std::map<std::string, std::vector<long>> m_enumValues;
    QtVariantProperty* m_pDocumentedProperty = nullptr;
    VORNParametersFormAbstractDelegate* m_pDelegate;
    VORNParametersFormDefaultDelegate m_defaultDelegate;
    QMutex m_refreshLock;
    VORNParametersFormTools* m_pTools;
};

#endif
