// The camera parameters page and the project's video-source page: the video
// source page's changes become writes of the like-named camera features (as
// if the user had edited them on this page), and the camera's video-source
// features and pixel formats reach the video-source page.
#include <cstdint>

#include "CameraParametersForm.h"
#include "QtVariantPropertyManager.h"
#include "VORNParametersBaseForm.h"
#include "VideoSourceForm.h"

// Remembers the page and connects its change signals. Each call with a form adds connections, so a
// given form should be set once. A null form only clears the pointer, after which the slots below
// ignore what still arrives.
void CameraParametersForm::SetVideoSourceForm(VideoSourceForm* form) {
    m_pVideoSource = form;
    if (!form) return;
    connect(form, &VideoSourceForm::videoSourceFilePathChanged, this,
            &CameraParametersForm::on_VideoSourceFilePathChanged);
    connect(form, &VideoSourceForm::videoSourceFolderPathChanged, this,
            &CameraParametersForm::on_VideoSourceFolderPathChanged);
    connect(form, &VideoSourceForm::videoSourceTypeChanged, this, &CameraParametersForm::on_VideoSourceTypeChanged);
    connect(form, &VideoSourceForm::videoSourceFileTypeChanged, this,
            &CameraParametersForm::on_VideoSourceFileTypeChanged);
    connect(form, &VideoSourceForm::videoSourcePatternTypeChanged, this,
            &CameraParametersForm::on_VideoSourcePatternTypeChanged);
    connect(form, &VideoSourceForm::videoSourceFileCountChanged, this,
            &CameraParametersForm::on_VideoSourceFileCountChanged);
    connect(form, &VideoSourceForm::videoSourcePatternValueChanged, this,
            &CameraParametersForm::on_VideoSourcePatternValueChanged);
}

// The parameter form's manager has priority, and the legacy tree's own manager serves when there
// is none.
QtProperty* CameraParametersForm::FindPageProperty(const QString& name) const {
    return FindPropertyByName(m_pFormManager ? m_pFormManager : m_pVariantManager, name);
}

// Calls the edit handler directly with the property and the new value, so the write takes the same
// route as a user's edit. A camera without this feature has no property, and the change is dropped
// silently.
void CameraParametersForm::ForwardVideoSourceValue(const char* feature, const QVariant& value) {
    if (!m_pVideoSource) return;
    if (QtProperty* property = FindPageProperty(QString::fromLatin1(feature))) on_propertyValueChanged(property, value);
}

void CameraParametersForm::on_VideoSourceFilePathChanged(const QString& path) {
    ForwardVideoSourceValue("SourceFilePath", path);
}

void CameraParametersForm::on_VideoSourceFolderPathChanged(const QString& path) {
    ForwardVideoSourceValue("SourceFolderPath", path);
}

void CameraParametersForm::on_VideoSourceTypeChanged(int value) {
    ForwardVideoSourceValue("VideoSourceType", value);
}

void CameraParametersForm::on_VideoSourceFileTypeChanged(int value) {
    ForwardVideoSourceValue("VideoSourceFileType", value);
}

void CameraParametersForm::on_VideoSourcePatternTypeChanged(int value) {
    ForwardVideoSourceValue("VideoSourcePatternType", value);
}

void CameraParametersForm::on_VideoSourceFileCountChanged(int value) {
    ForwardVideoSourceValue("VideoSourceFileCount", value);
}

// Expects a pointer to at least four 16-bit words and spreads them over four features: word 0 goes
// to VideoSourcePatternValue1, word 3 to VideoSourcePatternValue4.
void CameraParametersForm::on_VideoSourcePatternValueChanged(void* values) {
    if (!m_pVideoSource || !values) return;
    // The record's first four 16-bit words: red, green, blue and alpha.
    const auto* words = static_cast<const uint16_t*>(values);
    static const char* const features[] = {"VideoSourcePatternValue1", "VideoSourcePatternValue2",
                                           "VideoSourcePatternValue3", "VideoSourcePatternValue4"};
    for (int i = 0; i < 4; ++i) {
        QtVariantProperty* property = nullptr;
        if (QtProperty* found = FindPageProperty(QString::fromLatin1(features[i]))) {
            // The property may come from either manager, so its own manager is asked for the
            // variant form.
            auto* manager = qobject_cast<QtVariantPropertyManager*>(found->propertyManager());
            property = manager ? manager->variantProperty(found) : nullptr;
        }
        if (!property) continue;
        // Only words that differ are written. If just the second one moves from 0 to 4095,
        // VideoSourcePatternValue2 is the sole write.
        if (property->value().toULongLong() == words[i]) continue;
        on_propertyValueChanged(property, int(words[i]));
    }
}

// Does nothing while a programmatic update is running, as the camera's features may be only partly
// transferred then.
void CameraParametersForm::RefreshVideoSourceForm() {
    if (m_pVideoSource && m_updateDepth == 0) m_pVideoSource->UpdateGuiFromCameraModel();
}

void CameraParametersForm::VideoSourceParameterChanged(const NodeDescriptor& descriptor) {
    if (!m_pVideoSource) return;
    // The page's own refresh must not come back as writes.
    const bool wasBlocked = m_pVideoSource->blockSignals(true);
    m_pVideoSource->OnCameraParameterChanged(&descriptor);
    // Restores the earlier state instead of simply unblocking, so a caller that had already
    // blocked the signals keeps them blocked.
    m_pVideoSource->blockSignals(wasBlocked);
}

void CameraParametersForm::VideoSourcePixelFormat(const NodeDescriptor& entry) {
    // The entry's numeric value is in intMin, the same field from which the tree fills its list of
    // enumeration values.
    if (m_pVideoSource) m_pVideoSource->AddPixelFormat(QString::fromUtf8(entry.displayName ? entry.displayName : ""), entry.intMin);
}
