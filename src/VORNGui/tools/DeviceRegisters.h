// The register tool of the advanced device dialog: reads and writes a byte
// range of a named address space through the transport the GUI program
// hands it, shows the bytes in an editable hex view, keeps named presets of
// ranges and the last range used ("AdvancedGui.DeviceRegisters.sets"), and
// shows the CoaXPress 2.0 events of a camera.
//
// The transport receives the full 64-bit start and exactly the bytes of the
// range: a range that starts or ends beyond the 32-bit register space, or
// hex-view bytes whose count differs from the length, are refused with a
// message, never cut. Presets and the last set keep the 64-bit start and
// length.
#ifndef VORNGUI_DEVICEREGISTERS_H
#define VORNGUI_DEVICEREGISTERS_H

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

#include <map>

#include "VORNGuiTypes.h"

class QAbstractEventDispatcher;
class QAction;
class QComboBox;
class QHexEdit;
class QLabel;
class QLongLongSpinBox;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QToolButton;

class DeviceRegisters : public QWidget {
    Q_OBJECT

public:
    // Never deleted through this interface: the GUI program owns it.
    class DataTransport {
    protected:
        ~DataTransport() = default;

    public:
        virtual QByteArray Read(const QString& space, int port, quint64 address, unsigned length) = 0;
        virtual void Write(const QString& space, int port, quint64 address, unsigned length,
                           const QByteArray& data) = 0;
    };

    struct Preset {
        QString space;
        int port = -1;
        qint64 start = 0;
        qint64 bytes = 0;
        bool operator<(const Preset& other) const;
    };

    // The longest range the hex view is given.
    static constexpr qint64 kMaxLength = 16 * 1024 * 1024;

    explicit DeviceRegisters(QWidget* parent = nullptr);
    ~DeviceRegisters() override;

    DataTransport* transport = nullptr;

    void SetSpaces(const QList<QPair<QString, QString>>& spaces);
    void SetPresets(QJsonObject* presets);
    void LoadPreset(const DeviceRegisters::Preset& preset);
    void LoadPreset(const QJsonObject& preset);
    void LoadPreset(const QString& json);
    void LoadPresetByKey(const QString& name);
    void SelectActivePreset();
    void SavePreset(QJsonObject& preset);
    void SaveSets();
    void AdjustDataSize();
    void AdjustGui();
    Preset currentPreset() const;
    static Preset PresetFromJson(const QJsonObject& json);
    static QJsonObject PresetToJson(const Preset& preset);
    QHexEdit* hexEdit() const { return m_hexEdit; }
    QString statusText() const;

public slots:
    void on_cxp2Event(uchar tag, QByteArray data);
    void awake();

private slots:
    void on_spinBoxStart_valueChanged(vn_int64_t value);
    void on_spinBoxLength_valueChanged(vn_int64_t value);
    void on_spinBoxEnd_valueChanged(vn_int64_t value);
    void on_spinBoxPort_valueChanged(int port);
    void on_comboBoxSpaces_currentTextChanged(const QString& space);
    void on_comboBoxPresets_currentIndexChanged(int index);
    void on_pushButtonRead_clicked();
    void on_pushButtonWrite_clicked();
    void on_toolButtonSavePreset_clicked();
    void on_toolButtonSavePreset_triggered(QAction* action);

private:
    bool rangeRefused(const char* function);
    static vn_int64_t rangeEnd(vn_int64_t start, vn_int64_t length);
    static vn_int64_t rangeLength(vn_int64_t start, vn_int64_t end);

    QComboBox* comboBoxSpaces;
    QSpinBox* spinBoxPort;
    QLongLongSpinBox* spinBoxStart;
    QLongLongSpinBox* spinBoxLength;
    QLongLongSpinBox* spinBoxEnd;
    QPushButton* pushButtonRead;
    QPushButton* pushButtonWrite;
    QComboBox* comboBoxPresets;
    QToolButton* toolButtonSavePreset;
    QHexEdit* m_hexEdit;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QMap<QString, QString> m_spaces;
    bool m_fillingSpaces = false;
    QJsonObject* m_presets;
    QJsonObject m_ownPresets;
    std::map<Preset, QString> m_presetNames;
};

#endif
